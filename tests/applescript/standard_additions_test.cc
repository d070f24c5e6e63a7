// Standard Additions: dialogs through a fake that answers in place of a
// person, files in a temporary folder, paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "applescript/fake_dialogs.h"
#include "applescript/script_support.h"

namespace vantrel::test {
namespace {

class DialogsTest : public testing::Test {
 protected:
  ProcessOutcome Run(const std::string& body) {
    applescript::RunOptions options;
    options.dialogs = dialogs_;
    return RunBody(body, "", options);
  }
  void Answer(DialogReply::Outcome outcome, std::string button = "", std::string text = "") {
    dialogs_->dialog_replies_.push_back({outcome, std::move(button), std::move(text)});
  }

  std::shared_ptr<FakeDialogs> dialogs_ = std::make_shared<FakeDialogs>();
};

TEST_F(DialogsTest, DisplayDialogWithTheDefaultButtons) {
  Answer(DialogReply::Outcome::kButton, "OK");
  const ProcessOutcome outcome = Run("return button returned of (display dialog \"Go on?\")");
  EXPECT_EQ(outcome.text(), "OK") << outcome.ErrorMessage();
  ASSERT_EQ(dialogs_->shown_.size(), 1u);
  const DialogRequest& shown = dialogs_->shown_[0];
  EXPECT_EQ(shown.text, "Go on?");
  EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Cancel", "OK"}));
  EXPECT_EQ(shown.default_button, "OK");
  EXPECT_EQ(shown.cancel_button, "Cancel");
  EXPECT_FALSE(shown.default_answer);
}

TEST_F(DialogsTest, DefaultAnswerGivesTheTextReturned) {
  Answer(DialogReply::Outcome::kButton, "OK", "typed");
  const ProcessOutcome outcome = Run(
      "set r to display dialog \"Name?\" default answer \"x\" with hidden answer\n"
      "return (text returned of r) & \"/\" & (button returned of r)");
  EXPECT_EQ(outcome.text(), "typed/OK") << outcome.ErrorMessage();
  ASSERT_EQ(dialogs_->shown_.size(), 1u);
  EXPECT_EQ(dialogs_->shown_[0].default_answer, "x");
  EXPECT_EQ(dialogs_->shown_[0].echo, AnswerEcho::kHidden);
}

TEST_F(DialogsTest, OwnButtonsTitleIconAndGivingUp) {
  Answer(DialogReply::Outcome::kGaveUp);
  const ProcessOutcome outcome = Run(
      "set r to display dialog \"Q\" buttons {\"No\", \"Yes\"} default button 2 with title \"T\" with icon caution "
      "giving up after 5\nreturn \"\" & (gave up of r) & \"[\" & (button returned of r) & \"]\"");
  EXPECT_EQ(outcome.text(), "true[]") << outcome.ErrorMessage();
  ASSERT_EQ(dialogs_->shown_.size(), 1u);
  const DialogRequest& shown = dialogs_->shown_[0];
  EXPECT_EQ(shown.title, "T");
  EXPECT_EQ(shown.default_button, "Yes");
  EXPECT_EQ(shown.cancel_button, "");
  EXPECT_EQ(shown.icon, DialogIcon::kCaution);
  EXPECT_EQ(shown.giving_up_after, 5.0);
}

TEST_F(DialogsTest, CancelAndEscapeRaiseUserCanceled) {
  Answer(DialogReply::Outcome::kButton, "Cancel");
  EXPECT_EQ(Run("display dialog \"x\"").ErrorNumber(), -128);
  Answer(DialogReply::Outcome::kDismissed);
  const ProcessOutcome dismissed = Run("try\ndisplay dialog \"x\"\non error m number n\nreturn m & n\nend try");
  EXPECT_EQ(dismissed.text(), "User canceled.-128");
}

TEST_F(DialogsTest, NoDisplayIsAnError) {
  EXPECT_EQ(Run("display dialog \"x\"").ErrorNumber(), -1713);
  EXPECT_EQ(Run("choose from list {1, 2}").ErrorNumber(), -1713);
}

TEST_F(DialogsTest, ButtonsThatAreNotThereAreRefused) {
  EXPECT_EQ(Run("display dialog \"x\" buttons {\"A\"} default button \"B\"").ErrorNumber(), -50);
  EXPECT_EQ(Run("display dialog \"x\" buttons {\"A\", \"B\", \"C\", \"D\"}").ErrorNumber(), -50);
  EXPECT_TRUE(dialogs_->shown_.empty());
}

TEST_F(DialogsTest, DisplayAlert) {
  Answer(DialogReply::Outcome::kButton, "Go");
  const ProcessOutcome outcome = Run(
      "return button returned of (display alert \"Careful\" message \"It is late.\" as critical buttons {\"Cancel\", "
      "\"Go\"} cancel button \"Cancel\")");
  EXPECT_EQ(outcome.text(), "Go") << outcome.ErrorMessage();
  ASSERT_EQ(dialogs_->shown_.size(), 1u);
  EXPECT_EQ(dialogs_->shown_[0].text, "Careful\n\nIt is late.");
  EXPECT_EQ(dialogs_->shown_[0].icon, DialogIcon::kStop);
  EXPECT_EQ(dialogs_->shown_[0].default_button, "Go");
}

TEST_F(DialogsTest, ChooseFromList) {
  dialogs_->list_replies_.push_back({ListReply::Outcome::kChosen, {"b", "c"}});
  dialogs_->list_replies_.push_back({ListReply::Outcome::kCanceled, {}});
  const ProcessOutcome chosen = Run(
      "set AppleScript's text item delimiters to \",\"\nreturn (choose from list {\"a\", \"b\", 3} with prompt "
      "\"Pick\" default items {\"b\"} OK button name \"Use\" with multiple selections allowed) as text");
  EXPECT_EQ(chosen.text(), "b") << chosen.ErrorMessage();  // "c" is not in the list
  ASSERT_EQ(dialogs_->lists_.size(), 1u);
  const ListRequest& asked = dialogs_->lists_[0];
  EXPECT_EQ(asked.items, (std::vector<std::string>{"a", "b", "3"}));
  EXPECT_EQ(asked.prompt, "Pick");
  EXPECT_EQ(asked.default_items, std::vector<std::string>{"b"});
  EXPECT_EQ(asked.ok_button, "Use");
  EXPECT_EQ(asked.cancel_button, "Cancel");
  EXPECT_EQ(asked.selection, ListSelection::kMultiple);

  EXPECT_EQ(Run("return choose from list {\"a\"}").text(), "false");
}

TEST_F(DialogsTest, ChosenItemsKeepTheirValues) {
  dialogs_->list_replies_.push_back({ListReply::Outcome::kChosen, {"3"}});
  EXPECT_EQ(Run("return (item 1 of (choose from list {1, 3})) + 1").text(), "4");
}

TEST_F(DialogsTest, DisplayNotification) {
  const ProcessOutcome outcome = Run("display notification \"Done\" with title \"Service\" subtitle \"All\"\nreturn 1");
  EXPECT_EQ(outcome.text(), "1") << outcome.ErrorMessage();
  ASSERT_EQ(dialogs_->notified_.size(), 1u);
  EXPECT_EQ(dialogs_->notified_[0].title, "Service");
  EXPECT_EQ(dialogs_->notified_[0].subtitle, "All");
  EXPECT_EQ(dialogs_->notified_[0].text, "Done");
}

// Files, read and written for real in a temporary folder given as the input.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrel-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string folder_;
};

TEST_F(FilesTest, TableOfFileScripts) {
  const std::string open = "set f to POSIX file (input & \"/a.txt\")\nset r to open for access f with write permission\n";
  const Case cases[] = {
      {"write_then_read", open + "set eof r to 0\nwrite \"héllo\nworld\" to r\nclose access r\nreturn read f", "",
       std::string("héllo\nworld")},
      {"append_at_eof",
       open + "write \"ab\" to r\nwrite \"cd\" to r starting at eof\nwrite \"X\" to r starting at 2\nclose access "
              "r\nreturn read f",
       "", std::string("aXcd")},
      {"read_in_parts",
       open + "write \"héllo world\" to r\nclose access r\nset r to open for access f\n"
              "set a to read r for 3\nset b to read r before \"w\"\nset c to read r\nclose access r\n"
              "return a & \"|\" & b & \"|\" & c",
       "", std::string("hé|llo |orld")},
      {"read_until_and_from",
       open + "write \"a,b,c\" to r\nclose access r\nreturn (read f until \",\") & (read f from 3 to 3)", "",
       std::string("a,b")},
      {"read_using_delimiter",
       open + "write \"x\ny\nz\" to r\nclose access r\nreturn count of (read f using delimiter linefeed)", "",
       std::string("3")},
      {"get_eof", open + "write \"héllo\" to r\nclose access r\nreturn get eof f", "", std::string("6")},
      {"read_as_utf8", open + "write \"é\" to r as «class utf8»\nclose access r\nreturn read f as «class utf8»", "",
       std::string("é")},
      {"write_to_a_file_directly", "set f to input & \"/b.txt\"\nwrite \"direct\" to POSIX file f\nreturn read f", "",
       std::string("direct")},
      {"open_a_file_named_in_place",
       "set p to input & \"/c.txt\"\nset r to open for access POSIX file p with write permission\n"
       "write \"named\" to r\nclose access r\nreturn read POSIX file p",
       "", std::string("named")},
      {"read_missing_file", "return read POSIX file (input & \"/none\")", "", -43},
      {"read_empty_file", open + "close access r\nreturn read f", "", -39},
      {"closed_reference", open + "close access r\nreturn read r", "", -38},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder_ + "/a.txt");
    SCOPED_TRACE(c.name);
    ExpectOutcome(RunBody(c.source, folder_), c);
  }
}

TEST(PathsTest, PosixPathsAndFolders) {
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  const Case cases[] = {
      {"home_folder", "return POSIX path of (path to home folder)", "",
       std::string(home + (home.ends_with('/') ? "" : "/"))},
      {"posix_file_round_trip", "return POSIX path of (POSIX file \"/tmp/x y\")", "", std::string("/tmp/x y")},
      {"hfs_path_text", "return POSIX path of \"Macintosh HD:Users:me:a/b.txt\"", "", std::string("/Users/me/a:b.txt")},
      {"posix_text_stays", "return POSIX path of \"/etc/hosts\"", "", std::string("/etc/hosts")},
      {"file_as_text_is_its_path", "return (POSIX file \"/tmp/a\") as text", "", std::string("/tmp/a")},
      {"temporary_items_end_with_a_slash", "return (POSIX path of (path to temporary items)) ends with \"/\"", "",
       std::string("true")},
      {"path_variable_is_no_command", "set path to \"p\"\nreturn path", "", std::string("p")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectOutcome(RunBody(c.source, c.input), c);
  }
}

}  // namespace
}  // namespace vantrel::test
