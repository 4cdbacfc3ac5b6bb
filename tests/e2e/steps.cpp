// The user's steps through the programs, each waiting for the prompt it answers.
#include "steps.h"

#include "screens.h"

namespace quill::e2e {

// Drives the programs by polling the pane for a prompt and then sending the answer to it. The
// steps chain by screen: those that open a program first wait for the options screen, while
// typeRecord and keepRecord go on from the record screen that startAnswering reaches. A gtest
// ASSERT returns just from the function it stands in, so nested steps are wrapped in
// ASSERT_NO_FATAL_FAILURE to stop the caller too.
void expectOptionsScreen(const TmuxSession& session) {
  ASSERT_TRUE(waitForPicture(session, optionsScreen(), "the options screen"));
}

void constructDatabase(TmuxSession& session, std::string_view fileName, const Ten& fields) {
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  session.sendKeys("C");
  ASSERT_NO_FATAL_FAILURE(constructToTheFinalMessage(session, fileName, fields));
  session.sendKeys("Space");
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
}

void constructToTheFinalMessage(TmuxSession& session, std::string_view fileName,
                                const Ten& fields) {
  ASSERT_TRUE(session.waitForRow(7, "WOULD YOU LIKE TO CONTINUE (Y/N (CAPS ONLY))?"));
  session.typeLine("Y");
  ASSERT_TRUE(session.waitForRow(5, "WHAT IS THE FILENAME YOU WOULD LIKE TO SAVE THE FILE UNDER?"));
  session.typeLine(fileName);
  // Prompt n stands on row 6 + n, so the ten take rows 7 to 16. An empty name, such as field 5 of
  // kFields, is sent as a bare Enter.
  for (int n = 1; n <= 10; ++n) {
    ASSERT_TRUE(session.waitForRow(6 + n, "FIELD #" + std::to_string(n) + "?"));
    session.typeLine(fields[n - 1]);
  }
  ASSERT_TRUE(session.waitForRow(
      18, "  THE MAX NUMBER OF TOPICS HAS BEEN REACHED, PRESS ANY KEY TO RETURN TO MENU"));
}

void startDeleting(TmuxSession& session, std::string_view typed) {
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  session.sendKeys("D");
  // Unlike waitForRow, this accepts the prompt on any row and with other text around it.
  ASSERT_TRUE(session.waitFor(" FILENAME:"));
  session.sendText(typed);
}

namespace {

// From the options screen, the menu key of a program that asks for a field file and an answer
// file; both names typed, then the key asked for on row 22 (`pressLine`, from column 1).
void giveBothFiles(TmuxSession& session, const char* menuKey, std::string_view fieldFile,
                   std::string_view answerFile, const std::string& pressLine) {
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  session.sendKeys(menuKey);
  ASSERT_TRUE(session.waitForRow(9, "NAME OF FIELD FILE?"));
  session.typeLine(fieldFile);
  ASSERT_TRUE(session.waitForRow(10, "NAME OF ANSWER FILE?"));
  session.typeLine(answerFile);
  // The whole row is compared, so `pressLine` must carry its leading blanks: 59 of them put the
  // text at column 60.
  ASSERT_TRUE(session.waitForRow(22, pressLine));
  session.sendKeys("Space");
}

}  // namespace

void startAnswering(TmuxSession& session, std::string_view fieldFile, std::string_view answerFile) {
  ASSERT_NO_FATAL_FAILURE(
      giveBothFiles(session, "A", fieldFile, answerFile, std::string(59, ' ') + "PRESS A KEY"));
  ASSERT_NO_FATAL_FAILURE(expectRecordScreen(session));
}

void expectRecordScreen(TmuxSession& session) {
  ASSERT_TRUE(session.waitUntil(
      [&] {
        std::vector<std::string> rows = session.capture();
        // The size test guards the indexing. An empty row 24 tells a fresh screen from one that
        // still shows the change question.
        return rows.size() == 25 && rows[3].starts_with("1.") && rows[3].ends_with(">") &&
               rows[4] == "?" && rows[23].empty();
      },
      "a fresh record screen"));
}

void typeRecord(TmuxSession& session, const Ten& fields, const Ten& answers) {
  for (int n = 1; n <= 10; ++n) {
    // Entry n takes rows 2n + 2 and 2n + 3: the first is on 4 and 5, the tenth on 22 and 23, which
    // leaves row 24 for the change question.
    ASSERT_TRUE(session.waitForRow(2 * n + 2, std::to_string(n) + "." + fields[n - 1] + ">"));
    ASSERT_TRUE(session.waitForRow(2 * n + 3, "?"));
    session.typeLine(answers[n - 1]);
  }
  ASSERT_TRUE(session.waitForRow(24, "WOULD YOU LIKE TO CHANGE AN ENTRY (Y/N CAPS ONLY)?"));
}

void keepRecord(TmuxSession& session) {
  session.typeLine("N");
  ASSERT_NO_FATAL_FAILURE(expectRecordScreen(session));
}

void startFinding(TmuxSession& session, std::string_view fieldFile, std::string_view answerFile) {
  ASSERT_NO_FATAL_FAILURE(
      giveBothFiles(session, "F", fieldFile, answerFile, std::string(49, ' ') + "PRESS ANY KEY"));
  ASSERT_NO_FATAL_FAILURE(expectLookUpMenu(session));
}

void expectLookUpMenu(const TmuxSession& session) {
  ASSERT_TRUE(session.waitUntil(
      [&] {
        std::vector<std::string> rows = session.capture();
        // Row 23, below the question, must be empty as well, so a menu with something already
        // shown there does not pass.
        return rows.size() == 25 && rows[4].find("MENU") != std::string::npos &&
               rows[21] == "CHOICE (A-J (CAPS ONLY)?" && rows[22].empty();
      },
      "the look-up menu"));
}

}  // namespace quill::e2e
