// The preference commands, the tray and the setup hook against a fake application.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_commands.h"
#include "app/app_prefs.h"
#include "app/setup_app.h"
#include "app/tray.h"
#include "support/fake_app.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

using test::FakeApp;
using test::TempHome;

// The line the fake application logs when a tray is created, with both menu texts in it. Comparing
// it therefore checks the language as well as the creation.
const std::string kChineseTray = "tray create: 显示 / 隐藏主窗口 | 退出";
const std::string kEnglishTray = "tray create: Show / Hide Main Window | Quit";
// The whole preferences file with its default values, compared byte for byte: two-space indent,
// this key order and no newline at the end.
const std::string kDefaultText = "{\n  \"menuBarIconEnabled\": true,\n  \"language\": \"zh-CN\"\n}";

std::string prefs_file(const TempHome& home) {
  return test::read_file(home.data() / "app-prefs.json");
}

TEST(SetAppLanguage, RefusesAnythingButTheTwoLanguagesAndChangesNothing) {
  TempHome home;
  FakeApp app;
  ASSERT_TRUE(build_tray(app).ok());
  // Drops the line logged by build_tray, so that anything found in the log later comes from the
  // refused calls.
  app.log.clear();
  // Near misses in case and spacing stand beside the empty and the unknown language: the argument
  // is compared exactly, neither trimmed nor folded.
  for (const char* language : {"EN", " en", "zh-cn", "en ", "", "fr"}) {
    SCOPED_TRACE(language);
    auto result = commands::set_app_language(app, language);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "Unsupported language");
  }
  // This also shows that build_tray works from the defaults without writing them to disk.
  EXPECT_FALSE(std::filesystem::exists(home.data() / "app-prefs.json"));
  EXPECT_TRUE(app.log.empty());
}

TEST(SetAppLanguage, SavesThenReplacesTheTrayInTheNewLanguage) {
  TempHome home;
  FakeApp app;
  ASSERT_TRUE(build_tray(app).ok());
  ASSERT_TRUE(commands::set_app_language(app, "en").ok());
  EXPECT_EQ(prefs_file(home), "{\n  \"menuBarIconEnabled\": true,\n  \"language\": \"en\"\n}");
  // The old tray is removed before the new one is created; the menu of an existing tray is not
  // edited in place.
  EXPECT_EQ(app.log, (std::vector<std::string>{kChineseTray, "tray remove", kEnglishTray}));

  ASSERT_TRUE(commands::set_app_language(app, "zh-CN").ok());
  EXPECT_EQ(app.log.back(), kChineseTray);
  EXPECT_EQ(prefs_file(home), kDefaultText);
}

TEST(SetAppLanguage, WithTheTrayDisabledOnlyTheFileChanges) {
  TempHome home;
  // The file names only one key. Saving the language keeps its false and writes the other key
  // beside it.
  test::write_file(home.data() / "app-prefs.json", R"({"menuBarIconEnabled": false})");
  FakeApp app;
  ASSERT_TRUE(commands::set_app_language(app, "en").ok());
  EXPECT_EQ(prefs_file(home), "{\n  \"menuBarIconEnabled\": false,\n  \"language\": \"en\"\n}");
  EXPECT_TRUE(app.log.empty());
}

TEST(SetAppLanguage, AFailedSaveLeavesTheTrayAlone) {
  TempHome home;
  // A plain file stands where the data directory should be, so the save fails. build_tray below
  // still succeeds, since it needs no file to fall back on the defaults.
  test::write_file(home.data(), "in the way");
  FakeApp app;
  ASSERT_TRUE(build_tray(app).ok());
  auto result = commands::set_app_language(app, "en");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(app.log, std::vector<std::string>{kChineseTray});
}

TEST(SetAppLanguage, ATrayThatCannotBeCreatedIsTheAnswerAndTheLanguageStaysSaved) {
  TempHome home;
  FakeApp app;
  ASSERT_TRUE(build_tray(app).ok());
  // Set only after the first tray exists, so it is the second creation that fails. By then the
  // language is saved and the old tray removed, which is why the checks find no tray but find "en"
  // on disk.
  app.tray_failure = "无法创建托盘：system tray is not available";
  auto result = commands::set_app_language(app, "en");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "无法创建托盘：system tray is not available");
  EXPECT_FALSE(app.tray.has_value());
  EXPECT_EQ(load_app_prefs().language, "en");
}

TEST(SetAppLanguage, WithoutATrayHostTheLanguageChangesAndOnlyTheSwitchReportsIt) {
  TempHome home;
  FakeApp app;
  // A missing tray host is handled differently by the two commands: a language change passes over
  // it and succeeds, while switching the icon on returns it as an error.
  app.tray_host = false;
  ASSERT_TRUE(commands::set_app_language(app, "en").ok());
  EXPECT_EQ(prefs_file(home), "{\n  \"menuBarIconEnabled\": true,\n  \"language\": \"en\"\n}");
  EXPECT_FALSE(app.tray.has_value());
  auto on = commands::set_menu_bar_icon_enabled(app, true);
  ASSERT_FALSE(on.ok());
  EXPECT_EQ(on.error().text(), "无法创建托盘：no tray host");
}

TEST(SetMenuBarIconEnabled, SavesFirstThenCreatesOrRemovesTheIcon) {
  TempHome home;
  FakeApp app;
  ASSERT_TRUE(commands::set_menu_bar_icon_enabled(app, false).ok());
  EXPECT_EQ(prefs_file(home), "{\n  \"menuBarIconEnabled\": false,\n  \"language\": \"zh-CN\"\n}");
  // Switching off when there is no icon logs no removal.
  EXPECT_TRUE(app.log.empty());

  ASSERT_TRUE(commands::set_app_language(app, "en").ok());
  ASSERT_TRUE(commands::set_menu_bar_icon_enabled(app, true).ok());
  // The language was changed while the icon was off, which logged nothing; the icon created later
  // takes its texts from the saved preference.
  EXPECT_EQ(app.log, std::vector<std::string>{kEnglishTray});
  EXPECT_EQ(prefs_file(home), "{\n  \"menuBarIconEnabled\": true,\n  \"language\": \"en\"\n}");

  // An existing icon is kept as it is, even when the file was changed behind it.
  test::write_file(home.data() / "app-prefs.json", R"({"language": "zh-CN"})");
  // The file now says zh-CN while the icon still has English texts. The command reads the file
  // afresh and writes it back complete, but doesn't rebuild the icon, so the log gains no line.
  ASSERT_TRUE(commands::set_menu_bar_icon_enabled(app, true).ok());
  EXPECT_EQ(app.log, std::vector<std::string>{kEnglishTray});
  EXPECT_EQ(prefs_file(home), kDefaultText);

  ASSERT_TRUE(commands::set_menu_bar_icon_enabled(app, false).ok());
  EXPECT_EQ(app.log.back(), "tray remove");
  EXPECT_FALSE(load_app_prefs().menu_bar_icon_enabled);
}

TEST(SetMenuBarIconEnabled, FailuresOfTheSaveAndOfTheTrayAreTheAnswer) {
  {
    TempHome home;
    test::write_file(home.data(), "in the way");
    FakeApp app;
    EXPECT_FALSE(commands::set_menu_bar_icon_enabled(app, true).ok());
    // The save comes first, and when it fails no tray is attempted.
    EXPECT_TRUE(app.log.empty());
  }
  {
    TempHome home;
    FakeApp app;
    app.tray_failure = "无法加载托盘图标：bad image";
    auto result = commands::set_menu_bar_icon_enabled(app, true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "无法加载托盘图标：bad image");
    // A tray that can't be created doesn't turn the preference back to false.
    EXPECT_TRUE(load_app_prefs().menu_bar_icon_enabled);
  }
}

TEST(Tray, MenuTextsAreEnglishOnlyForExactlyEn) {
  TempHome home;
  // set_app_language would refuse "fr", but a value already in the file is loaded as it stands,
  // and the menu falls back to Chinese.
  test::write_file(home.data() / "app-prefs.json", R"({"language": "fr"})");
  FakeApp app;
  ASSERT_TRUE(build_tray(app).ok());
  EXPECT_EQ(app.log, std::vector<std::string>{kChineseTray});
  EXPECT_EQ(tray_menu_texts("EN").quit, "退出");
  EXPECT_EQ(tray_menu_texts("en").show, "Show / Hide Main Window");
  // The hand-written language stays in the file.
  EXPECT_EQ(load_app_prefs().language, "fr");
}

TEST(Tray, ToggleMainWindow) {
  struct Row {
    const char* name;
    // The labels of the windows the fake application starts with; visible and minimized are
    // applied to "main" alone.
    std::vector<std::string> windows;
    bool visible, minimized, failing;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"a visible main is hidden", {"main"}, true, false, false, {"hide_window main"}},
      {"a minimized main counts as visible", {"main"}, true, true, false, {"hide_window main"}},
      {"a hidden main is shown, focused and restored",
       {"main"},
       false,
       true,
       false,
       {"show_window main", "focus_window main", "unminimize_window main"}},
      {"no main: nothing", {"content-a"}, true, false, false, {}},
      {"an unanswered visibility question: nothing", {"main"}, true, false, true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeApp app(row.windows);
    // The row without a main window gets no pointer here and so has no state to set.
    if (auto* main = app.window("main")) {
      main->visible = row.visible;
      main->minimized = row.minimized;
    }
    // Makes calls on the main window fail, so its visibility stays unknown; the toggle must then
    // neither hide nor show it.
    if (row.failing) app.failing_window_calls.insert("main");
    // Goes in through the menu event, so the row also checks that the item's id leads to the
    // toggle.
    on_menu_event(app, kTrayShowItem);
    EXPECT_EQ(app.log, row.expected);
  }
}

TEST(Tray, LeftClickTogglesAndUnknownItemsDoNothing) {
  FakeApp app;
  // The main window starts visible, so the first click hides it and the second, finding it hidden,
  // shows it. The two ids below differ from real ones by a trailing space or by case and must add
  // nothing to the four expected lines.
  on_tray_left_click(app);
  on_tray_left_click(app);
  on_menu_event(app, "tray-show ");
  on_menu_event(app, "Tray-Quit");
  EXPECT_EQ(app.log, (std::vector<std::string>{"hide_window main", "show_window main",
                                               "focus_window main", "unminimize_window main"}));
}

// The start-up work in the program's order.
void start_up(FakeApp& app) {
  check_library_at_start();
  setup_app(app);
}

TEST(SetupApp, FirstStartCreatesTheLibraryThePreferencesAndTheTray) {
  TempHome home;
  FakeApp app;
  start_up(app);
  EXPECT_TRUE(std::filesystem::is_directory(home.library()));
  EXPECT_EQ(prefs_file(home), kDefaultText);
  EXPECT_EQ(app.log, std::vector<std::string>{kChineseTray});
}

TEST(SetupApp, AFaultyFileIsReplacedByTheDefaults) {
  TempHome home;
  // The text ends after a comma and can't be parsed. Its false is not rescued: the defaults
  // replace the whole file, and the tray appears.
  test::write_file(home.data() / "app-prefs.json", R"({"menuBarIconEnabled": false,)");
  FakeApp app;
  start_up(app);
  EXPECT_EQ(prefs_file(home), kDefaultText);
  EXPECT_EQ(app.log, std::vector<std::string>{kChineseTray});
}

TEST(SetupApp, ADisabledTrayLeavesTheFileUntouched) {
  TempHome home;
  // The compact layout and the unknown key would not survive a rewrite in the form of
  // kDefaultText, so equal bytes show that the file was not written again.
  const std::string text = R"({"menuBarIconEnabled":false,"language":"en","extra":1})";
  test::write_file(home.data() / "app-prefs.json", text);
  FakeApp app;
  start_up(app);
  EXPECT_EQ(prefs_file(home), text);
  EXPECT_TRUE(app.log.empty());
}

TEST(SetupApp, FailuresAreDropped) {
  {
    TempHome home;
    FakeApp app;
    app.tray_failure = "无法创建托盘：no tray";
    // start_up returns nothing, so the tray's failure shows only in the missing tray; the
    // preferences are written all the same.
    start_up(app);
    EXPECT_FALSE(app.tray.has_value());
    EXPECT_EQ(prefs_file(home), kDefaultText);
  }
  {
    // Neither the library nor the preferences can be written: the program runs without a tray.
    TempHome home;
    test::write_file(home.data(), "in the way");
    FakeApp app;
    start_up(app);
    // build_tray alone succeeds with the data directory blocked like this, as
    // AFailedSaveLeavesTheTrayAlone shows. The empty log therefore means that setup_app did not
    // reach the tray after the preferences could not be written.
    EXPECT_TRUE(app.log.empty());
  }
}

}  // namespace
}  // namespace quorin
