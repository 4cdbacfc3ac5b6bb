// What every subcommand's declaration shares.
#include "commands/command.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/fields.h"

namespace quill::cli {

// Declares on a CLI11 subcommand the options that several subcommands share, and sorts the free
// words of a command line into fields and conditions. The add functions keep no copy of what is
// parsed: CLI11 gets references into the caller's option structs and writes there while parsing.
// Those structs must outlive the declaration, so a subcommand such as edit holds them in a
// shared_ptr that its run function captures. splitFieldsAndConditions needs the field names and so
// works after parsing, while countingNumber checks text during it.
CLI::App* addSubcommand(CLI::App& app, const char* name, const char* description,
                        CommonOptions& common) {
  CLI::App* sub = app.add_subcommand(name, description);
  sub->set_version_flag("--version", kVersion);
  sub->add_flag("-q,--quiet", common.quiet, "Show no progress line on big files");
  return sub;
}

void addDatabaseArguments(CLI::App* sub, DatabaseNames& names) {
  sub->add_option("FIELDFILE", names.fieldFile, "The field file: the ten field names")->required();
  sub->add_option("ANSWERFILE", names.answerFile, "The answer file: the records")->required();
}

CLI::Option* addFormatOption(CLI::App* sub, std::string& format, const char* description,
                             bool escapedTsv) {
  // A default already in `format` is not held against the list, so find can start with an empty
  // one to mean the report.
  static const std::vector<std::string> kFormats = {"csv", "tsv", "jsonl"};
  static const std::vector<std::string> kWithEscapedTsv = {"csv", "tsv", "tsv-escaped", "jsonl"};
  // Any case: CSV is csv.
  return sub->add_option("--format", format, description)
      ->transform(CLI::IsMember(escapedTsv ? kWithEscapedTsv : kFormats, CLI::ignore_case));
}

void addConditionFlags(CLI::App* sub, QueryOptions& query) {
  sub->add_flag("--any", query.any, "A record matches when one condition holds, not all");
  sub->add_flag("--regex", query.regex, "TEXT after ~ and ^ is an RE2 pattern (UTF-8)");
}

CLI::Option* addWhereOption(CLI::App* sub, QueryOptions& query, const char* description) {
  // A vector option would otherwise go on taking the words after it. This way `--where 1=A 2=B`
  // takes 1=A alone, and a second condition needs its own --where.
  return sub->add_option("--where", query.conditions, description)
      ->type_name("CONDITION")
      ->allow_extra_args(false);
}

void addOrderOptions(CLI::App* sub, QueryOptions& query) {
  // One field per --sort keeps find's conditions apart: in `--sort 1 2=X` the word 2=X is left for
  // CONDITION.
  sub->add_option("--sort", query.sort, "Sort by FIELD; -FIELD descending (repeatable)")
      ->type_name("FIELD")
      ->allow_extra_args(false);
  sub->add_flag("--reverse", query.reverse, "Every --sort field descending");
  // Kept apart from "not given", so that an empty list is refused as an empty entry.
  sub->add_option_function<std::string>(
         "--fields", [&query](const std::string& list) { query.fields = list; },
         "Only these columns, e.g. 1,NAME,3 (LINE first)")
      ->type_name("LIST");
}

void addRewriteFlags(CLI::App* sub, RewriteOptions& options) {
  sub->add_flag("-n,--dry-run", options.dryRun, "Print the records instead; write nothing");
  sub->add_flag("--no-backup", options.noBackup, "Keep no copy of the old file as ANSWERFILE~");
}

void splitFieldsAndConditions(const FieldNames& names, const std::vector<std::string>& words,
                              const std::string& command, std::vector<int>& fields,
                              std::vector<std::string>& conditions) {
  // A non-empty `conditions` is the switch, so the caller must pass it empty. `2 NAME 3=x 4` gives
  // two fields, then the conditions 3=x and 4, although 4 is bare.
  for (const std::string& word : words) {
    // A field is named bare; a condition has an operator.
    if (!conditions.empty() || word.find_first_of("=!~^<>") != std::string::npos) {
      conditions.push_back(word);
      continue;
    }
    const int field = resolveField(names, word);
    // Compared by index from 0, so a field given once by number and once by name is caught too.
    if (std::find(fields.begin(), fields.end(), field) != fields.end()) {
      throw Failure(command + " names field " + std::to_string(field + 1) + " twice");
    }
    fields.push_back(field);
  }
}

const CLI::Validator& countingNumber() {
  static const CLI::Validator kCountingNumber(
      [](std::string& text) -> std::string {
        // strtoll alone would take "+5", " 5" and "5x", so anything but digits is refused first.
        const bool digits =
            !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        if (!digits) return "\"" + shownName(text) + "\" is not a number from 1 up";
        // strtoll sets errno only on failure, and a stale ERANGE would refuse a good number. The
        // result cannot tell either: LLONG_MAX is accepted, yet it is also what an overflow
        // returns.
        errno = 0;
        const long long n = std::strtoll(text.c_str(), nullptr, 10);
        if (errno == ERANGE) {
          return "\"" + text + "\" is more than the most quill counts to (" +
                 std::to_string(LLONG_MAX) + ")";
        }
        // Zeros such as "0" and "000" pass the digit test and are caught here.
        if (n == 0) return "\"" + text + "\" is not a number from 1 up";
        return {};
      },
      "N>0", "counting number");
  return kCountingNumber;
}

}  // namespace quill::cli
