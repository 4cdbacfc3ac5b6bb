// The table of the view's keys: each entry its keys, how the help page and quill(1) name them,
// and its action. The help page is made from it, and a test holds quill(1) to it. A key that
// opens a mode of its own (a sheet) is one more entry whose action runs that mode.
#include "view/view_state.h"

namespace quill::cli {
namespace {

// Binds keys to actions: one list that handle() searches for the key pressed and showHelp() turns
// into the help page, so a key added here works and is explained at once. Each entry holds its
// keys, their printed form, a short name, the help text and a pointer to a member function without
// arguments. An action that must know which key called it reads key_, which handle() sets before
// the call.
Key ch(char32_t c) { return Key::character(c); }
Key named(KeyName name) { return Key::named(name); }
// Keeps the low five bits of the letter, which is the number a terminal sends for it with Ctrl:
// 'B' (0x42) gives 0x02 and 'Z' (0x5a) gives 0x1a.
Key ctrl(char c) { return Key::named(KeyName::Control, c & 0x1f); }

}  // namespace

// The actions are pointers to members and not bound to an object, so one table serves every
// ViewState; handle() calls them on its own.
const std::vector<ViewKey>& ViewState::tableKeys() {
  using S = ViewState;
  // Built at the first call. The search goes from the top and stops at the first entry that has
  // the key, so a key listed twice would reach only the earlier one. The ten digits share an
  // entry, and handle() knows it by its action, countDigit: after every other action the count
  // typed so far is dropped. The help page lists the entries in this order, so related keys belong
  // next to each other.
  static const std::vector<ViewKey> keys = {
      {{named(KeyName::Up), ch('k')}, "Up, k", "up", "up a record", &S::up},
      {{named(KeyName::Down), ch('j')}, "Down, j", "down", "down a record", &S::down},
      {{named(KeyName::PageUp), ch('b'), ctrl('B')},
       "PgUp, b, Ctrl-B",
       "page-up",
       "back a page",
       &S::pageUp},
      {{named(KeyName::PageDown), ch(' '), ctrl('F')},
       "PgDn, Space, Ctrl-F",
       "page-down",
       "on a page",
       &S::pageDown},
      {{ctrl('U')}, "Ctrl-U", "half-up", "back half a page", &S::halfUp},
      {{ctrl('D')}, "Ctrl-D", "half-down", "on half a page", &S::halfDown},
      {{named(KeyName::Home), ch('g')}, "Home, g", "first", "the first record", &S::first},
      {{named(KeyName::End), ch('G')},
       "End, G",
       "last",
       "the last record (a long count says how far it is)",
       &S::last},
      {{ch('0'), ch('1'), ch('2'), ch('3'), ch('4'), ch('5'), ch('6'), ch('7'), ch('8'), ch('9')},
       "N G",
       "count",
       "the record of line N (digits, then G or g)",
       &S::countDigit},
      {{ch(':')}, ": LINE Enter", "go-to-line", "the record of that line", &S::goToLine},
      {{named(KeyName::Left), named(KeyName::BackTab)},
       "Left, Shift-Tab",
       "field-left",
       "the field before",
       &S::fieldLeft},
      {{named(KeyName::Right), named(KeyName::Tab)},
       "Right, Tab",
       "field-right",
       "the next field",
       &S::fieldRight},
      {{ch('/')},
       "/ TEXT Enter",
       "search",
       "the next record that holds TEXT in any answer, ignoring case; Up, Down: the searches "
       "before",
       &S::searchForward},
      {{ch('?')}, "? TEXT Enter", "search-back", "the same, going back", &S::searchBackward},
      {{ch('n')}, "n", "next-match", "the next match, in the search's direction", &S::nextMatch},
      {{ch('N')}, "N", "previous-match", "the match the other way", &S::previousMatch},
      {{ch('f')},
       "f CONDITION Enter",
       "filter",
       "only the records that hold, as find takes conditions (Ctrl-R: ~ and ^ take patterns, as "
       "--regex); empty: every record",
       &S::filter},
      {{ch('F')}, "F", "every-record", "every record again", &S::everyRecord},
      {{ch('s')}, "s", "sort", "sort by this field, rising; again: line order", &S::sortRising},
      {{ch('S')},
       "S",
       "sort-falling",
       "sort by this field, falling; again: line order",
       &S::sortFalling},
      {{ch('[')}, "[", "sort-also", "this field as one more sort key, rising", &S::sortAlsoRising},
      {{ch(']')},
       "]",
       "sort-also-falling",
       "this field as one more sort key, falling",
       &S::sortAlsoFalling},
      {{ch('-')}, "-", "hide", "hide this field's column", &S::hideField},
      {{ch('_')},
       "_",
       "widen",
       "widen this field's column to its widest answer; again: back",
       &S::widenField},
      {{ch('+')}, "+", "show-all", "every column again, each as wide as before", &S::showFields},
      {{named(KeyName::Enter)},
       "Enter",
       "card",
       "the record as a card; on it Down at the end, n, N: the next, the previous record",
       &S::showCard},
      {{ch('e')}, "e", "edit", "correct the answer under the cursor", &S::editAnswer},
      {{ch('a')}, "a", "add", "add a record", &S::addRecord},
      {{ch('d')}, "d", "remove", "remove the record, after y (n or ESC: not)", &S::removeRecord},
      {{ch('u')}, "u", "undo", "undo the last change of this session", &S::undo},
      {{ch('p')}, "p", "print", "print the record", &S::printRecord},
      {{ch('P')},
       "P",
       "print-all",
       "print every record shown (more than a screen: asked first)",
       &S::printShown},
      {{ch('h'), Key::named(KeyName::Function, 1)}, "h, F1", "help", "this page", &S::showHelp},
      {{ctrl('Z')}, "Ctrl-Z", "suspend", "back to the shell; fg brings the view back", &S::suspend},
      {{named(KeyName::Escape)},
       "ESC",
       "give-up",
       "clear a message, stop long work, give up a prompt; never leaves",
       &S::giveUp},
      {{ch('q')}, "q", "quit", "leave", &S::leave},
  };
  // The table lives until the program ends, so callers may hold on to the reference and to the
  // texts in it.
  return keys;
}

}  // namespace quill::cli
