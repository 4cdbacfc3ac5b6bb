// The terminal's description from the terminfo database: the few capabilities the device uses,
// read straight from the compiled entry (term(5)) with one open and one read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// What terminfo says about a terminal type.
struct TermInfo {
  int colours = 8;        // `colors`
  bool bce = false;       // `bce`: erasing fills with the current background
  bool altScreen = true;  // `smcup` is present: the terminal has an alternate screen
};

// The folders searched for compiled entries, in the order the terminfo library searches them:
// $TERMINFO, $HOME/.terminfo, each folder of $TERMINFO_DIRS (an empty element standing for the
// system folders), then the system folders /etc/terminfo, /lib/terminfo, /usr/share/terminfo.
// The environment is not consulted in a program running with raised privileges.
std::vector<std::string> terminfoFolders();

// Reads the entry of `term` from the first of `folders` that holds a valid compiled entry of it as
// a regular file folder/x/term, else from the first that holds one as folder/78/term; a damaged
// entry, a FIFO, a device or a folder in its place is passed over, and no open or read waits.
// Nothing for a name that is no plain file name or an entry found nowhere.
std::optional<TermInfo> readTermInfo(std::string_view term,
                                     const std::vector<std::string>& folders);

// Parses a compiled entry (legacy 16-bit or 32-bit number format). Nothing when it is malformed.
std::optional<TermInfo> parseTermInfo(std::string_view entry);

}  // namespace quill
