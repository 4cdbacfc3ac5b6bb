// quill's command line with CLI11: one subcommand each for check, find, export, import, edit and
// remove; every failure reported on standard error and turned into exit status 2.
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "fault.h"

namespace quill::cli {
namespace {

constexpr const char* kVersion = "quill (Quillorant 2.1)";

void report(const std::string& message) { std::fprintf(stderr, "quill: %s\n", message.c_str()); }

// The options every subcommand has.
CLI::App* subcommand(CLI::App& app, const char* name, const char* description,
                     CommonOptions& common) {
  CLI::App* sub = app.add_subcommand(name, description);
  sub->set_version_flag("--version", kVersion);
  sub->add_flag("-q,--quiet", common.quiet, "Show no progress line on big files");
  return sub;
}

void databaseArguments(CLI::App* sub, std::string& fieldFile, std::string& answerFile) {
  sub->add_option("FIELDFILE", fieldFile, "The field file: the ten field names")->required();
  sub->add_option("ANSWERFILE", answerFile, "The answer file: the records")->required();
}

const std::vector<std::string> kFormats = {"csv", "tsv", "jsonl"};

// A whole number from 1 up (a line number, a limit).
const CLI::Validator kCountingNumber(
    [](std::string& text) -> std::string {
      const bool digits = !text.empty() && text.size() < 19 &&
                          text.find_first_not_of("0123456789") == std::string::npos;
      if (digits && std::stoll(text) > 0) return {};
      return "\"" + shownName(text) + "\" is not a number from 1 up";
    },
    "N>0", "counting number");

}  // namespace

int run(int argc, char** argv) {
  CLI::App app{
      "quill: a Quillorant database (a field file and an answer file) from the command line.\n"
      "Exit status: 0 done, 1 problems found (check) or no match (find), 2 an error."};
  app.name("quill");
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1);

  CommonOptions common;
  std::string fieldFile;
  std::string answerFile;

  CLI::App* check =
      subcommand(app, "check", "List every problem of a field file and an answer file", common);
  check->add_option("FIELDFILE", fieldFile, "The field file")->required();
  check->add_option("ANSWERFILE", answerFile, "The answer file");

  FindOptions find;
  std::string match;
  CLI::App* findCmd = subcommand(
      app, "find", "Print the records whose answer in one field equals a value exactly", common);
  databaseArguments(findCmd, fieldFile, answerFile);
  findCmd->add_option("FIELD=VALUE", match, "FIELD: number 1 to 10 or a unique field name")
      ->required();
  findCmd->add_option("--format", find.format, "Rows (first column LINE) instead of reports")
      ->check(CLI::IsMember(kFormats));
  findCmd->add_option("--limit", find.limit, "Stop after N matches")->check(kCountingNumber);

  std::string exportFormat = "csv";
  std::string output = "-";
  CLI::App* exportCmd =
      subcommand(app, "export", "Write every record in UTF-8 as CSV, TSV or JSON Lines", common);
  databaseArguments(exportCmd, fieldFile, answerFile);
  exportCmd->add_option("--format", exportFormat, "csv (default), tsv or jsonl")
      ->check(CLI::IsMember(kFormats));
  exportCmd->add_option("-o,--output", output, "Write to FILE (all or nothing); - for stdout");

  ImportOptions import;
  CLI::App* importCmd =
      subcommand(app, "import",
                 "Add rows (as export writes them) as records at the end, all or nothing", common);
  databaseArguments(importCmd, fieldFile, answerFile);
  importCmd->add_option("FILE", import.input, "The rows; - (default) for standard input");
  importCmd->add_option("--format", import.format, "csv (default), tsv or jsonl")
      ->check(CLI::IsMember(kFormats));
  importCmd->add_flag("--no-header", import.noHeader,
                      "No header row: values by position (jsonl: in key order)");

  RewriteOptions rewrite;
  const auto rewriteOptions = [&](CLI::App* sub) {
    sub->add_flag("-n,--dry-run", rewrite.dryRun, "Print the records instead; write nothing");
    sub->add_flag("--no-backup", rewrite.noBackup, "Keep no copy of the old file as ANSWERFILE~");
  };

  long long editLine = 0;
  std::vector<std::string> assignments;
  CLI::App* edit = subcommand(app, "edit", "Change answers of the record at LINE", common);
  databaseArguments(edit, fieldFile, answerFile);
  edit->add_option("LINE", editLine, "The record's line number (as check and find print it)")
      ->required()
      ->check(kCountingNumber);
  edit->add_option("FIELD=VALUE", assignments, "The new answers")->required();
  rewriteOptions(edit);

  std::vector<long long> removeLines;
  std::string where;
  CLI::App* remove =
      subcommand(app, "remove", "Remove the records at LINEs, or those matching --where", common);
  databaseArguments(remove, fieldFile, answerFile);
  CLI::Option* linesOption =
      remove->add_option("LINE", removeLines, "Line numbers")->check(kCountingNumber);
  CLI::Option* whereOption =
      remove->add_option("--where", where, "FIELD=VALUE: every record that find would print");
  linesOption->excludes(whereOption);
  rewriteOptions(remove);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    report(e.what());
    std::fprintf(stderr, "Run quill --help (or quill SUBCOMMAND --help) for more.\n");
    return kFailed;
  }

  try {
    if (check->parsed()) return runCheck(fieldFile, answerFile, common);
    if (findCmd->parsed()) return runFind(fieldFile, answerFile, match, find, common);
    if (exportCmd->parsed()) return runExport(fieldFile, answerFile, exportFormat, output, common);
    if (importCmd->parsed()) return runImport(fieldFile, answerFile, import, common);
    if (edit->parsed()) {
      return runEdit(fieldFile, answerFile, editLine, assignments, rewrite, common);
    }
    if (remove->parsed()) {
      if (removeLines.empty() && where.empty()) {
        throw Failure("remove needs the LINEs to remove or --where FIELD=VALUE");
      }
      return runRemove(fieldFile, answerFile, removeLines, where, rewrite, common);
    }
  } catch (const Failure& e) {
    if (e.placed()) {
      std::fprintf(stderr, "%s\n", e.what());
    } else {
      report(e.what());
    }
  } catch (const std::bad_alloc&) {
    report(outOfMemory().what());
  } catch (const std::exception& e) {
    report(e.what());
  }
  return kFailed;
}

}  // namespace quill::cli
