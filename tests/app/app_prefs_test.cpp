/*
 * Pins how app preferences are parsed, formatted, saved and loaded. Parsing returns usable
 * preferences for whatever text it is given, falling back to the defaults, while the formatted
 * text is compared byte for byte, including spacing, key order and escapes. The tests that save or
 * load set up a TempHome first.
 */
#include <gtest/gtest.h>

#include "app/app_prefs.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

using test::TempHome;

const char* const kDefaultText = "{\n  \"menuBarIconEnabled\": true,\n  \"language\": \"zh-CN\"\n}";

TEST(AppPrefs, LenientReading) {
  struct Row {
    const char* file;
    bool enabled;
    const char* language;
  };
  // Missing keys, unknown keys and short arrays keep the valid values, but one bad value drops the
  // whole text: false beside a null language still yields true. Most rejected rows carry false or
  // "en", so a partly applied result would show up as a failure.
  const Row rows[] = {
      {R"({"menuBarIconEnabled": false, "language": "en"})", false, "en"},
      {R"({"language": "en"})", true, "en"},
      {R"({"menuBarIconEnabled": false})", false, "zh-CN"},
      {R"({"language": "fr", "theme": {"x": 1}})", true, "fr"},
      {"{\"language\": \"en\"}\n\t ", true, "en"},
      {R"([false, "en"])", false, "en"},
      {R"([false])", false, "zh-CN"},
      {R"([])", true, "zh-CN"},
      // Anything else gives both defaults.
      {R"({"menuBarIconEnabled": false, "language": null})", true, "zh-CN"},
      {R"({"menuBarIconEnabled": 0, "language": "en"})", true, "zh-CN"},
      {R"({"menuBarIconEnabled": false, "menuBarIconEnabled": false})", true, "zh-CN"},
      {R"([false, "en", 1])", true, "zh-CN"},
      {R"([null, "en"])", true, "zh-CN"},
      {R"({"language": "en"} {})", true, "zh-CN"},
      {R"("en")", true, "zh-CN"},
      {"\xEF\xBB\xBF{\"language\": \"en\"}", true, "zh-CN"},
      {"{not json", true, "zh-CN"},
      {"", true, "zh-CN"},
  };
  for (const Row& row : rows) {
    // Expectations do not stop the loop, so the trace tells which input a failure belongs to.
    SCOPED_TRACE(row.file);
    AppPrefs prefs = parse_app_prefs(row.file);
    EXPECT_EQ(prefs.menu_bar_icon_enabled, row.enabled);
    EXPECT_EQ(prefs.language, row.language);
  }
}

TEST(AppPrefs, PrettyText) {
  EXPECT_EQ(app_prefs_text({}), kDefaultText);
  EXPECT_EQ(app_prefs_text({false, "a\"\x01"}),
            "{\n  \"menuBarIconEnabled\": false,\n  \"language\": \"a\\\"\\u0001\"\n}");
}

TEST(AppPrefs, SaveCreatesTheDataFolderAndLoadReadsItBack) {
  TempHome home;
  // Nothing has been saved yet, so loading must give the defaults.
  EXPECT_EQ(load_app_prefs(), AppPrefs{});
  ASSERT_TRUE(save_app_prefs({false, "en"}).ok());
  EXPECT_EQ(test::read_file(home.data() / "app-prefs.json"),
            "{\n  \"menuBarIconEnabled\": false,\n  \"language\": \"en\"\n}");
  EXPECT_EQ(load_app_prefs(), (AppPrefs{false, "en"}));
}

TEST(AppPrefs, SaveFailsWhenTheDataFolderCannotBeCreated) {
  TempHome home;
  // A regular file occupying the folder's path makes creating the folder fail. Saving must report
  // that as an Io error, while loading still gives the defaults.
  test::write_file(home.data(), "a file where the data folder belongs");
  Status saved = save_app_prefs({});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(load_app_prefs(), AppPrefs{});
}

}  // namespace
}  // namespace quorin
