// The user's steps through the programs as the end-to-end tests take them: each waits for the
// prompt it answers, so that nothing is typed before the program asks. Use them inside
// ASSERT_NO_FATAL_FAILURE; each fails the test at the first prompt that does not come.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tmux_session.h"

namespace quill::e2e {

// Ten field names, or the ten answers of one record, as typed (UTF-8).
using Ten = std::array<std::string, 10>;

// The database most tests use: field 5 empty, field 10 with a code-page-437 letter.
inline const Ten kFields = {"NAME", "TOWN", "AGE",   "PET", "",
                            "HAIR", "FOOD", "SPORT", "CAR", "CAFÉ"};
// kFields as the field file holds them: CP437 bytes, CR LF line ends.
inline constexpr std::string_view kFieldFileBytes =
    "NAME\r\nTOWN\r\nAGE\r\nPET\r\n\r\nHAIR\r\nFOOD\r\nSPORT\r\nCAR\r\nCAF\x90\r\n";

// Waits for the options screen.
void expectOptionsScreen(const TmuxSession& session);

// From the options screen: C, Y at the welcome question, the file name and the ten field names,
// a key at the final message; ends on the options screen again.
void constructDatabase(TmuxSession& session, std::string_view fileName, const Ten& fields);

// At QXCON's welcome question: Y, the file name and the ten field names; ends at the final
// message, its key not yet pressed.
void constructToTheFinalMessage(TmuxSession& session, std::string_view fileName, const Ten& fields);

// From the options screen: D, then `typed` at the file name prompt, Enter not pressed.
void startDeleting(TmuxSession& session, std::string_view typed);

// From the options screen: A, the two file names and a key at "PRESS A KEY"; ends on the first
// record screen.
void startAnswering(TmuxSession& session, std::string_view fieldFile, std::string_view answerFile);

// On a record screen just drawn: the ten answers, field line by field line; ends at the change
// question.
void typeRecord(TmuxSession& session, const Ten& fields, const Ten& answers);

// At the change question: N; ends on the next record screen.
void keepRecord(TmuxSession& session);

// Waits for a fresh record screen: field 1's line on row 4, nothing yet on row 24.
void expectRecordScreen(TmuxSession& session);

// From the options screen: F, the two file names and a key at "PRESS ANY KEY"; ends on the
// look-up menu.
void startFinding(TmuxSession& session, std::string_view fieldFile, std::string_view answerFile);

// Waits for the look-up menu with its choice question on row 22 still unanswered.
void expectLookUpMenu(const TmuxSession& session);

}  // namespace quill::e2e
