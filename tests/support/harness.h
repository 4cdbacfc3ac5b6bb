// What the dialogue tests share: a private temporary folder as the current folder, and the
// services a dialogue runs on, with a scripted keyboard and a recording printer.
#pragma once

#include "console.h"
#include "filestore.h"
#include "recording_printer.h"
#include "screen_text.h"
#include "scripted_terminal.h"
#include "temp_dir.h"

namespace quill::test {

// The services of one dialogue run.
struct Harness {
  TempDir dir;
  ScriptedTerminal terminal;
  Console console{terminal};
  RecordingPrinter printer;
  FileStore files;

  const Screen& screen() const { return console.screen(); }
};

}  // namespace quill::test
