// Special files that other programs put where the store reads a file whole: a named pipe (which
// would block its reader until a writer comes) and a link to /dev/zero (which never ends). Each
// reader refuses them at once; side files read them as their defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::TempHome;
using test::write_file;

constexpr const char* kTrashId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kVersion = "v-20260101-000000-000";

void put_special(const fs::path& at, bool pipe) {
  fs::create_directories(at.parent_path());
  std::error_code ignored;
  fs::remove(at, ignored);
  if (pipe)
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0) << at;
  else
    fs::create_symlink("/dev/zero", at);
}

TEST(SpecialFiles, PipesAndEndlessDevicesInEveryReadPlaceAnswerAtOnce) {
  for (bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "named pipe" : "link to /dev/zero");
    TempHome home;
    const fs::path notebook = home.library() / "W", note = notebook / "N";
    write_file(note / "N.md", "# N\n");
    fs::create_directories(note / "assets");
    put_special(note / ".note.json", pipe);
    put_special(note / "versions" / (std::string(kVersion) + ".md"), pipe);
    put_special(notebook / ".notebook.json", pipe);
    put_special(notebook / ".order.json", pipe);
    put_special(home.library() / ".order.json", pipe);
    put_special(home.data() / "Trash" / kTrashId / "meta.json", pipe);
    fs::create_directories(home.data() / "Trash" / kTrashId / "payload");
    put_special(home.data() / "app-prefs.json", pipe);

    // A driver stuck on a pipe is ended after a while, and the test then fails instead of hanging.
    DriverClient driver({"timeout", "20"}, {});
    struct Step {
      const char* command;
      Json args;
      std::function<void(const Json&)> check;
    };
    const Step steps[] = {
        {"list_notebooks", Json::object(),
         [](const Json& a) {
           ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
           EXPECT_EQ(a["value"][0]["icon"], "folder.fill");  // the notebook's defaults
           EXPECT_EQ(a["value"][0]["notes"][0]["icon"], "document");  // the note's
         }},
        {"read_note", Json{{"path", "W/N"}},
         [](const Json& a) { EXPECT_EQ(a["value"], "# N\n") << a.dump(); }},
        {"list_note_versions", Json{{"path", "W/N"}}, [](const Json&) {}},
        {"read_note_version", Json{{"path", "W/N"}, {"versionId", kVersion}},
         [](const Json& a) { EXPECT_FALSE(a["ok"].get<bool>()) << a.dump(); }},
        {"list_trash", Json::object(),
         [](const Json& a) { EXPECT_EQ(a["value"], Json::array()) << a.dump(); }},
        {"restore_trash_item", Json{{"id", kTrashId}},
         [](const Json& a) { EXPECT_FALSE(a["ok"].get<bool>()) << a.dump(); }},
        // Read as the defaults; the save then replaces a pipe and refuses to write through a link.
        {"set_app_language", Json{{"language", "en"}}, [](const Json&) {}},
        {"search_notes", Json{{"query", "N"}},
         [](const Json& a) { EXPECT_TRUE(a["ok"].get<bool>()) << a.dump(); }},
    };
    for (const Step& step : steps) {
      auto started = std::chrono::steady_clock::now();
      Json answer;
      try {
        answer = driver.call(step.command, step.args);
      } catch (const std::exception& e) {
        FAIL() << step.command << ": " << e.what();
      }
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1))
          << step.command;
      step.check(answer);
    }
  }
}

}  // namespace
}  // namespace quorin
