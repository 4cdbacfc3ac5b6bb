// quill view: the database as a table in the terminal's window.
#include <cstdio>

#include "base/session_ended.h"
#include "commands/command.h"
#include "launch/process_setup.h"
#include "printer/lp_printer.h"
#include "terminal/tty_terminal.h"
#include "view/table_view.h"

namespace quill::cli {
namespace {

// Binds the view subcommand's arguments to one shared options object and returns a callback that
// hands them to runView. runView opens the terminal, runs the table on it, and ends each way out
// of that run with Leave::Restore. A SessionEnded becomes the exit status; any other exception is
// passed on once the terminal is left.
struct ViewCommandOptions {
  CommonOptions common;
  DatabaseNames files;
  QueryOptions query;
};

int runView(const ViewCommandOptions& options) {
  ViewOptions view;
  view.fieldFile = options.files.fieldFile;
  view.answerFile = options.files.answerFile;
  view.conditions = options.query.conditions;
  view.any = options.query.any;
  view.regex = options.query.regex;
  LpPrinter printer;
  ProcessSetup setup = setUpProcess(ProcessKind::Screen);
  std::unique_ptr<TtyTerminal> terminal = TtyTerminal::open(false, std::move(setup.charset));
  try {
    runTableView(*terminal, printer, view);
  } catch (const SessionEnded& e) {
    printer.abandon();
    const bool stuck = terminal->stuck();
    terminal->leave(Leave::Restore);
    // Printed after leave, so that the message comes once the screen is restored; a status of 128
    // or more ends silently.
    if (!stuck && e.status() < 128) std::fprintf(stderr, "quill: %s\n", e.what());
    return e.status();
  } catch (...) {
    printer.abandon();
    terminal->leave(Leave::Restore);
    throw;
  }
  terminal->leave(Leave::Restore);
  return kDone;
}

}  // namespace

Command addView(CLI::App& app) {
  // Shared with the callback, which keeps the options alive after addView returns.
  auto options = std::make_shared<ViewCommandOptions>();
  CLI::App* sub = addSubcommand(app, "view", "Browse the records as a table: search, sort, correct",
                                options->common);
  addDatabaseArguments(sub, options->files);
  sub->add_option("CONDITION", options->query.conditions,
                  "Show only the records that hold, as find takes them")
      ->type_name("CONDITION");
  addConditionFlags(sub, options->query);
  return {sub, [options] { return runView(*options); }};
}

}  // namespace quill::cli
