// Times a search_notes that matches nothing, through the command driver, next to
// `grep -r -i -F -l` and `rg -i -F -l` over the same folder, the three taking turns run by run:
// 10,000 notes in 500 notebooks at three sizes of mixed Chinese and English Markdown, then the
// growth of search and list_notebooks from 1,000 to 50,000 notes. Run: build/bench-search_notes
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "library/side_files.h"
#include "support/driver_client.h"
#include "support/median.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace quorin;

namespace {

constexpr int kNotesPerNotebook = 20;
constexpr int kRuns = 7;
// Must stay absent from kWords and the titles, because a match ends the program. It also goes
// between single quotes in the shell commands, so it cannot contain one.
const char* const kQuery = "Quixotic 不存在的词";

const std::vector<std::string> kWords = {
    "meeting", "project", "Summary", "design", "review", "the",  "and",  "Search",
    "note",    "library", "会议",    "项目",   "总结",   "设计", "评审", "笔记本",
    "搜索",    "目录",    "图片",    "版本",   "今天",   "计划", "完成", "问题",
    "需要",    "release", "TODO",    "数据",   "接口",   "测试"};

// Adds whole lines until the text reaches the wanted size, so a note runs over by less than one
// line. The size is in UTF-8 bytes, where each of these Chinese characters takes three. The
// generator comes by reference, so successive notes continue its sequence and differ.
std::string note_text(std::mt19937& random, const std::string& title, size_t bytes) {
  std::string text = "# " + title + "\n\n";
  std::uniform_int_distribution<size_t> word(0, kWords.size() - 1);
  std::uniform_int_distribution<int> line_length(6, 18);
  while (text.size() < bytes) {
    int words = line_length(random);
    for (int w = 0; w < words; ++w) text += kWords[word(random)] + (w + 1 < words ? " " : "");
    text += "\n";
  }
  return text;
}

// Ten top-level notebooks, the others nested one level below them, 20 notes each.
size_t build_library(const fs::path& root, int notebooks, size_t note_bytes) {
  // The fixed seed repeats the same text on every run with the same standard library, which keeps
  // figures comparable.
  std::mt19937 random(12345);
  size_t bytes = 0;
  for (int b = 0; b < notebooks; ++b) {
    std::string notebook_name = "笔记本 " + std::to_string(b);
    fs::path notebook =
        b < 10 ? root / notebook_name : root / ("笔记本 " + std::to_string(b % 10)) / notebook_name;
    fs::create_directories(notebook);
    (void)write_notebook_meta(notebook, NotebookMeta{});
    for (int n = 0; n < kNotesPerNotebook; ++n) {
      std::string title = "笔记 " + std::to_string(n);
      fs::path note = notebook / title;
      fs::create_directories(note / "assets");
      fs::create_directories(note / "versions");
      std::string text = note_text(random, title, note_bytes);
      // Only Markdown text is summed; the side files are left out of the MB column.
      bytes += text.size();
      test::write_file(note / (title + ".md"), text);
      test::write_file(note / ".note.json",
                       "{\n  \"icon\": \"document\",\n  \"colorHex\": null\n}");
    }
  }
  return bytes;
}

// grep and rg exit with 1 when nothing matched, 0 on a match and 2 on an error, so 1 is the only
// good result here. std::system gives a wait status, which has to be unpacked before the exit code
// can be compared.
void expect_no_match(const std::string& command, const char* what) {
  int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
    std::fprintf(stderr, "%s found something or failed: %d\n", what, status);
    std::exit(1);
  }
}

struct Library {
  test::TempHome home;
  size_t bytes = 0;
  explicit Library(int notebooks, size_t note_bytes) {
    fs::create_directories(home.data() / "Trash");
    bytes = build_library(home.library(), notebooks, note_bytes);
  }
};

// The returned step keeps a reference to the driver, which must therefore outlive it.
std::function<void()> search_step(test::DriverClient& driver) {
  return [&driver] {
    Json answer = driver.call("search_notes", {{"query", kQuery}});
    // An answer that is ok but not empty also ends the program, so no figure comes from a search
    // that found something.
    if (!answer.value("ok", false) || !answer["value"].empty()) {
      std::fprintf(stderr, "search_notes did not answer an empty list: %s\n",
                   answer.dump().c_str());
      std::exit(1);
    }
  };
}

// The UTF-8 locale makes -i fold case by character whatever locale the caller has. The step holds
// its own copy of the command, but the library's folder must still exist when it runs.
std::function<void()> grep_step(const Library& library) {
  std::string command = std::string("LC_ALL=C.UTF-8 grep -r -i -F -l '") + kQuery + "' '" +
                        library.home.library().string() + "' >/dev/null";
  return [command] { expect_no_match(command, "grep"); };
}

// --no-config keeps a user's ripgrep settings out of the timing. By default rg skips hidden files
// such as .note.json, which grep -r reads.
std::function<void()> rg_step(const Library& library) {
  std::string command = std::string("rg --no-config -i -F -l '") + kQuery + "' '" +
                        library.home.library().string() + "' >/dev/null";
  return [command] { expect_no_match(command, "rg"); };
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come
  const bool have_rg = std::system("command -v rg >/dev/null 2>&1") == 0;
  if (!have_rg) std::printf("rg (ripgrep) not found: its column is left out\n");

  std::printf(
      "search_notes without a match vs grep -r -i -F -l and rg -i -F -l; 10,000 notes in 500 notebooks, "
      "medians of %d runs taking turns\n",
      kRuns);
  std::printf("%10s %12s %12s %12s %10s %10s\n", "Markdown", "search ms", "grep ms", "rg ms",
              "vs grep", "vs rg");
  // With 10,000 notes, these sizes come to a little over 5, 50 and 80 MB of Markdown.
  for (size_t note_bytes : {500, 5000, 8000}) {
    Library library(500, note_bytes);
    // Declared after the library, so at the end of each turn the driver is destroyed first.
    test::DriverClient driver;
    // The order here fixes the indices below: ms[0] is search, ms[1] grep and ms[2] rg. As rg goes
    // last, the first two hold without it.
    std::vector<std::function<void()>> steps{search_step(driver), grep_step(library)};
    if (have_rg) steps.push_back(rg_step(library));
    std::vector<double> ms = bench::interleaved_medians_ms(kRuns, steps);
    if (have_rg)
      std::printf("%7.1f MB %12.1f %12.1f %12.1f %10.2f %10.2f\n", library.bytes / 1e6, ms[0],
                  ms[1], ms[2], ms[0] / ms[1], ms[0] / ms[2]);
    else
      std::printf("%7.1f MB %12.1f %12.1f %12s %10.2f %10s\n", library.bytes / 1e6, ms[0], ms[1],
                  "-", ms[0] / ms[1], "-");
  }

  std::printf("\ngrowth, notes of about 1 KB: medians of %d runs taking turns\n", kRuns);
  std::printf("%8s %12s %14s %12s %14s %12s %14s\n", "notes", "search ms", "search us/note",
              "list ms", "list us/note", "grep ms", "grep us/note");
  // At 20 notes each, these make 1,000, 10,000 and 50,000 notes. A steady time per note across the
  // rows means the cost grows in line with the library.
  for (int notebooks : {50, 500, 2500}) {
    Library library(notebooks, 1000);
    test::DriverClient driver;
    auto list = [&driver] {
      Json answer = driver.call("list_notebooks");
      if (!answer.value("ok", false)) {
        std::fprintf(stderr, "list_notebooks failed: %s\n", answer.dump().c_str());
        std::exit(1);
      }
    };
    std::vector<double> ms =
        bench::interleaved_medians_ms(kRuns, {search_step(driver), list, grep_step(library)});
    // A double, so the per-note divisions keep their fractions: 50 ms over 10,000 notes prints as
    // 5.00 us.
    double notes = notebooks * kNotesPerNotebook;
    std::printf("%8.0f %12.1f %14.2f %12.1f %14.2f %12.1f %14.2f\n", notes, ms[0],
                ms[0] * 1000 / notes, ms[1], ms[1] * 1000 / notes, ms[2], ms[2] * 1000 / notes);
  }
  return 0;
}
