// The subcommands of quill. Each file of this folder holds one: its options, declared on the
// command line by its add function, and its run, which returns the exit status (kDone, kFound)
// or throws Failure or Fault, which end quill with kFailed.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "core/failure.h"
#include "core/query.h"
#include "files/line_changes.h"

namespace quill::cli {

inline constexpr const char* kVersion = "quill (Quillorant 2.1)";

// A subcommand as the command line knows it: its part of the parser and what runs when it is
// the one given.
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

struct CommonOptions {
  bool quiet = false;  // no progress line
};

// The field file and the answer file that every subcommand names first.
struct DatabaseNames {
  std::string fieldFile;
  std::string answerFile;
};

Command addCheck(CLI::App& app);
Command addFind(CLI::App& app);
Command addExport(CLI::App& app);
Command addImport(CLI::App& app);
Command addEdit(CLI::App& app);
Command addRemove(CLI::App& app);
Command addView(CLI::App& app);
Command addTally(CLI::App& app);
Command addStats(CLI::App& app);

// What the add functions share: a subcommand with the options every one has, the two file
// arguments, the row formats and the check of a counting number.
CLI::App* addSubcommand(CLI::App& app, const char* name, const char* description,
                        CommonOptions& common);
void addDatabaseArguments(CLI::App* sub, DatabaseNames& names);
// `--format`, one of the row formats (csv, tsv, jsonl; with `escapedTsv` tsv-escaped too).
CLI::Option* addFormatOption(CLI::App* sub, std::string& format, const char* description,
                             bool escapedTsv = false);
// --any and --regex, for the conditions of `query`.
void addConditionFlags(CLI::App* sub, QueryOptions& query);
// --where CONDITION (repeatable), the conditions of `query` as an option.
CLI::Option* addWhereOption(CLI::App* sub, QueryOptions& query, const char* description);
// --sort, --reverse and --fields.
void addOrderOptions(CLI::App* sub, QueryOptions& query);
// The rewrites' -n/--dry-run and --no-backup.
void addRewriteFlags(CLI::App* sub, RewriteOptions& options);
// The arguments after the files of tally and stats: the fields, each named bare (a number or a
// name) and at most once, into `fields`; from the first argument with an operator on, the
// conditions, into `conditions`. `command` names the subcommand in the messages. Throws Failure.
void splitFieldsAndConditions(const FieldNames& names, const std::vector<std::string>& words,
                              const std::string& command, std::vector<int>& fields,
                              std::vector<std::string>& conditions);
// A whole number from 1 up (a line number, a limit).
const CLI::Validator& countingNumber();

}  // namespace quill::cli
