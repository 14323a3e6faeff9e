// The command layer seen through the command driver, as a page sees it.
#include <gtest/gtest.h>

#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

using test::DriverClient;
using test::error_of;
using test::TempHome;

// Each row is a call that must fail before its command does any work, with the entire error text
// compared. Argument errors name the key as the page spells it, in camel case, followed by the
// command and then the reason.
TEST(Dispatcher, DecodesArgumentsWithTheCommandLayersTexts) {
  TempHome home;
  DriverClient driver;
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // An array of arguments is not matched by position, so ["a"] reports path as missing. A null
  // path, by contrast, is present but of the wrong type. A bad list element is reported by its own
  // value, as with the integer 1 after "x", under the name of the whole argument. Command names
  // are case-sensitive, which is why List_notebooks is not found.
  const Case cases[] = {
      {"read_note", Json::object(),
       "invalid args `path` for command `read_note`: command read_note missing required key path"},
      {"read_note", Json::array({"a"}),
       "invalid args `path` for command `read_note`: command read_note missing required key path"},
      {"read_note", Json{{"path", 5}},
       "invalid args `path` for command `read_note`: invalid type: integer `5`, expected a string"},
      {"read_note", Json{{"path", nullptr}},
       "invalid args `path` for command `read_note`: invalid type: null, expected a string"},
      {"write_note", Json{{"path", "a"}, {"content", "x"}},
       "invalid args `expectedContent` for command `write_note`: command write_note missing required key expectedContent"},
      {"set_menu_bar_icon_enabled", Json{{"enabled", "true"}},
       "invalid args `enabled` for command `set_menu_bar_icon_enabled`: invalid type: string \"true\", expected a boolean"},
      {"reorder_notes", Json{{"notebookPath", "a"}, {"ordered", Json::array({"x", 1})}},
       "invalid args `ordered` for command `reorder_notes`: invalid type: integer `1`, expected a string"},
      {"reorder_notes", Json{{"notebookPath", "a"}, {"ordered", Json::object()}},
       "invalid args `ordered` for command `reorder_notes`: invalid type: map, expected a sequence"},
      {"set_note_color", Json{{"path", "a"}, {"colorHex", false}},
       "invalid args `colorHex` for command `set_note_color`: invalid type: boolean `false`, expected a string"},
      {"search_notes", Json{{"query", 1.5}},
       "invalid args `query` for command `search_notes`: invalid type: floating point `1.5`, expected a string"},
      {"transfer_library", Json{{"operation", "import"}},
       "invalid args `paths` for command `transfer_library`: command transfer_library missing required key paths"},
      {"finish_close", Json{{"quit", true}, {"requestId", "r"}},
       "invalid args `success` for command `finish_close`: command finish_close missing required key success"},
      {"List_notebooks", Json::object(), "Command List_notebooks not found"},
      {"nope", Json::object(), "Command nope not found"},
  };
  // Several rows share a command, so the compared texts, not the printed command name, tell such
  // rows apart.
  for (const auto& c : cases)
    EXPECT_EQ(error_of(driver.call(c.command, c.args)), c.error) << c.command;
}

TEST(Dispatcher, LibraryRootPathNamesTheFolderWithoutCreatingIt) {
  TempHome home;
  DriverClient driver;
  // The unknown key "extra" must be ignored rather than refused.
  Json answer = driver.call("library_root_path", Json{{"extra", 1}});
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  EXPECT_EQ(answer["value"], home.library().string());
  // Asking for the path must have no side effect: the data folder is still absent after a
  // successful answer.
  EXPECT_FALSE(std::filesystem::exists(home.data()));
}

// A fault raised while the storage lock is held must not be forgotten: later commands that need
// the lock are refused, even those that worked before.
TEST(Dispatcher, ABodyThatFaultsWhileHoldingTheLockBreaksItForGood) {
  TempHome home;
  DriverClient driver;
  // Shows that the command works before the fault, so its refusal below can only come from the
  // broken lock.
  EXPECT_TRUE(driver.call("library_root_path")["ok"].get<bool>());
  EXPECT_EQ(error_of(driver.call("test_fault_holding_lock")), "task panicked: injected fault");
  // The path argument lets read_note get through argument decoding and reach the lock; without it
  // the call would fail earlier with a different text.
  for (const char* command : {"library_root_path", "list_notebooks", "read_note"})
    EXPECT_EQ(error_of(driver.call(command, Json{{"path", "a"}})), "存储锁异常，请重新打开应用")
        << command;
  // Argument failures are answered before the lock is asked for.
  EXPECT_EQ(
      error_of(driver.call("read_note")),
      "invalid args `path` for command `read_note`: command read_note missing required key path");
}

// The first request has no command and must still get an answer, with ok false. The second goes to
// the same driver, so it also shows that a malformed request does not end the session.
TEST(Driver, AnswersMalformedRequestsAndDefaultsTheWindow) {
  TempHome home;
  DriverClient driver;
  auto lines = driver.exchange(Json{{"args", Json::object()}});
  EXPECT_FALSE(lines.back()["ok"].get<bool>());
  // Only the command is given: neither args nor a window is needed for the call to succeed.
  lines = driver.exchange(Json{{"command", "library_root_path"}});
  EXPECT_TRUE(lines.back()["ok"].get<bool>());
}

}  // namespace
}  // namespace quorin
