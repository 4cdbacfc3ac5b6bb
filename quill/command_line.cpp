// quill's command line with CLI11: the list of subcommands, each declared in its own file of
// commands/, and what turns every failure into a message on standard error and exit status 2.
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "base/fault.h"
#include "commands/command.h"
#include "core/failure.h"
#include "files/checked_calls.h"

namespace quill::cli {
namespace {

void report(const std::string& message) { std::fprintf(stderr, "quill: %s\n", message.c_str()); }

bool isQuietFlag(const std::string& arg) { return arg == "-q" || arg == "--quiet"; }

// The arguments as the parser takes them: an option every subcommand has (-q) may come before
// the subcommand's name too, and is moved after it.
std::vector<std::string> ordered(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::size_t first = 0;
  while (first < args.size() && isQuietFlag(args[first])) ++first;
  if (first == 0 || first == args.size() || args[first].rfind('-', 0) == 0) return args;
  std::vector<std::string> out;
  out.push_back(args[first]);
  out.insert(out.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(first));
  out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(first) + 1, args.end());
  return out;
}

// Refuses a first argument that is no option and no subcommand, naming it.
void requireKnownSubcommand(const CLI::App& app, const std::vector<std::string>& args) {
  if (args.empty() || args.front().empty() || args.front().front() == '-') return;
  std::string names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (sub->check_name(args.front())) return;
    names += (names.empty() ? "" : ", ") + sub->get_name();
  }
  throw Failure("\"" + shownName(args.front()) + "\" is not a subcommand of quill (" + names +
                "); run quill --help for more");
}

// The text without the blanks that end its lines: newer CLI11 ends each description with one,
// which would take a line of 80 columns to 81.
std::string withoutTrailingBlanks(const std::string& text) {
  std::string result;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    const bool lineEnd = end != std::string::npos;
    if (!lineEnd) end = text.size();
    std::size_t last = end;
    while (last > from && text[last - 1] == ' ') --last;
    result.append(text, from, last - from);
    if (lineEnd) result += '\n';
    from = end + 1;
  }
  return result;
}

// What --help and --version print, written through the checked output, so that a full disk or
// a closed pipe is a failure and not a silent success.
int printed(CLI::App& app, const CLI::ParseError& e) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = app.exit(e, out, err);
  writeToStandardOutput(withoutTrailingBlanks(out.str()));
  std::fputs(err.str().c_str(), stderr);
  return status;
}

// The subcommands, in the order that quill --help lists them, each with the function that
// declares it.
struct Declaration {
  const char* name;
  Command (*add)(CLI::App&);
};
constexpr Declaration kDeclarations[] = {
    {"check", addCheck},   {"find", addFind},   {"export", addExport},
    {"import", addImport}, {"edit", addEdit},   {"remove", addRemove},
    {"view", addView},     {"tally", addTally}, {"stats", addStats}};

// The subcommands declared: where the arguments begin with a subcommand's name, only that one
// (its options are all the parser needs, and declaring the others costs a program started for
// one screen a good part of its start); else every one, for quill --help, --version and the
// messages that list them.
std::vector<Command> declare(CLI::App& app, const std::vector<std::string>& args) {
  std::vector<Command> commands;
  for (const Declaration& d : kDeclarations) {
    if (!args.empty() && args.front() == d.name) {
      commands.push_back(d.add(app));
      return commands;
    }
  }
  for (const Declaration& d : kDeclarations) commands.push_back(d.add(app));
  return commands;
}

// Declares the subcommands and parses the arguments, then runs the one given. Throws what the
// set-up, the parse or the run throws.
int parseAndRun(int argc, char** argv) {
  CLI::App app{
      "quill: a Quillorant database (a field file and an answer file) from the command\n"
      "line.\n"
      "Exit status: 0 done, 1 problems found (check), no match (find) or nothing\n"
      "counted (tally), 2 an error."};
  app.name("quill");
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1);
  // Names in a column narrow enough that every description fits in 80 columns; the
  // subcommands take this formatter when they are added.
  app.get_formatter()->column_width(24);

  std::vector<std::string> args = ordered(argc, argv);
  const std::vector<Command> commands = declare(app, args);
  requireKnownSubcommand(app, args);
  // The parser takes them last first.
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return printed(app, e);  // --help, --version
    report(e.what());
    std::fprintf(stderr, "Run quill --help (or quill SUBCOMMAND --help) for more.\n");
    return kFailed;
  }
  for (const Command& command : commands) {
    if (command.app->parsed()) return command.run();
  }
  return kFailed;  // require_subcommand leaves no way here
}

}  // namespace

int run(int argc, char** argv) {
  try {
    return parseAndRun(argc, argv);
  } catch (const Failure& e) {
    if (e.placed()) {
      std::fprintf(stderr, "%s\n", e.what());
    } else {
      report(e.what());
    }
  } catch (const std::bad_alloc&) {
    report(outOfMemory().what());
  } catch (const std::exception& e) {
    // A Fault, or an error of the command line's own set-up (CLI11 refusing a declaration).
    report(e.what());
  }
  return kFailed;
}

}  // namespace quill::cli
