// The subcommands of quill. Each returns the exit status (kDone, kFound) or throws Failure or
// Fault, which end quill with kFailed.
#pragma once

#include <string>
#include <vector>

#include "failure.h"

namespace quill::cli {

struct CommonOptions {
  bool quiet = false;  // no progress line
};

int runCheck(const std::string& fieldFile, const std::string& answerFile,
             const CommonOptions& common);

struct FindOptions {
  std::string format;    // empty for the printer report's lines
  long long limit = -1;  // stop after this many matches; -1 for no limit
};
int runFind(const std::string& fieldFile, const std::string& answerFile, const std::string& match,
            const FindOptions& options, const CommonOptions& common);

int runExport(const std::string& fieldFile, const std::string& answerFile,
              const std::string& format, const std::string& output, const CommonOptions& common);

struct ImportOptions {
  std::string format = "csv";
  std::string input = "-";
  bool noHeader = false;
};
int runImport(const std::string& fieldFile, const std::string& answerFile,
              const ImportOptions& options, const CommonOptions& common);

struct RewriteOptions {
  bool dryRun = false;
  bool noBackup = false;
};
int runEdit(const std::string& fieldFile, const std::string& answerFile, long long line,
            const std::vector<std::string>& assignments, const RewriteOptions& options,
            const CommonOptions& common);
int runRemove(const std::string& fieldFile, const std::string& answerFile,
              const std::vector<long long>& lines, const std::string& where,
              const RewriteOptions& options, const CommonOptions& common);

}  // namespace quill::cli
