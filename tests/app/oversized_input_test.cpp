// Oversized requests through the command driver: an error quotes at most a short prefix of what
// was sent, and a request costs the process a small multiple of its size in memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/app_error.h"
#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::error_of;
using test::TempHome;

// A JSON string's text: the characters need no escape.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

TEST(OversizedInput, AnErrorQuotesAShortPrefixOfWhatWasSent) {
  TempHome home;
  test::write_file(home.library() / "B" / "N" / "N.md", "# N\n");
  DriverClient driver;
  const std::string big(1 << 20, 'y');
  const std::string shown = std::string(kQuotedChars, 'y') + "…";
  struct Case {
    std::string request;
    std::string error;
  };
  const Case cases[] = {
      {R"({"command":)" + quoted(big) + "}", "Command " + shown + " not found"},
      {R"({"command":"set_menu_bar_icon_enabled","args":{"enabled":)" + quoted(big) + "}}",
       "invalid args `enabled` for command `set_menu_bar_icon_enabled`: invalid type: string \"" +
           shown + "\", expected a boolean"},
      // A path is refused as too long beyond 4095 bytes; below that it is quoted in part.
      {R"({"command":"move_note_to_trash","args":{"path":)" + quoted("B/" + big.substr(0, 1000)) +
           "}}",
       "笔记不存在：B/" + shown.substr(2)},
      {R"({"command":"move_note_to_trash","args":{"path":)" + quoted("B/" + big) + "}}",
       "名称或路径过长（File name too long (os error 36)）"},
      {R"({"command":"copy_note_draft","args":{"path":"B/N","title":"T","content":)" +
           quoted("![](" + big + ".png)") + "}}",
       "图片不存在：" + shown},
  };
  for (const Case& c : cases) {
    std::vector<Json> lines = driver.exchange_line(c.request);
    EXPECT_EQ(error_of(lines.back()), c.error) << c.error.substr(0, 60);
  }
  // A request that is no JSON: the parser's text would end with the whole string it read.
  std::vector<Json> lines =
      driver.exchange_line(R"({"command":"x","args":)" + quoted(big + "\x01") + "}");
  EXPECT_LT(error_of(lines.back()).size(), 400u) << error_of(lines.back()).substr(0, 80);
}

// The most memory the driver has held, in bytes.
size_t peak_memory(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// What a request costs at its peak is its parsing: the line as read, the copy the parser reads
// (with the padding it needs), the parser's buffer of unescaped strings and the parsed value, so
// four times the request; nothing after that copies it again. The test allows five.
TEST(OversizedInput, ARequestCostsAtMostFiveTimesItsSize) {
  TempHome home;
  test::write_file(home.library() / "B" / "N" / "N.md", "# N\n");
  constexpr size_t kSize = 64 << 20;
  const std::string big(kSize, 'y');
  const std::string requests[] = {
      R"({"command":)" + quoted(big) + "}",
      R"({"command":"read_note","args":{"path":)" + quoted("B/" + big) + "}}",
      R"({"command":"list_notebooks","args":{"unused":)" + quoted(big) + "}}",
      R"({"command":"write_note","args":{"path":"B/N","content":)" + quoted(big) +
          R"(,"expectedContent":"# N\n"}})",
  };
  for (const std::string& request : requests) {
    DriverClient driver;
    driver.call("library_root_path");
    const size_t before = peak_memory(driver.pid());
    driver.exchange_line(request);
    const size_t used = peak_memory(driver.pid()) - before;
    EXPECT_LE(used, 5 * request.size()) << request.substr(0, 40) << ": " << (used >> 20) << " MB";
  }
  EXPECT_EQ(fs::file_size(home.library() / "B" / "N" / "N.md"), kSize);
}

}  // namespace
}  // namespace quorin
