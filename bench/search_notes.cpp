// Times a search_notes that matches nothing, through the command driver, on a library of 10,000
// notes (about 50 MB of mixed Chinese and English), next to grep -r -i -F -l over the same folder.
// Run: build/bench-search_notes
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "library/side_files.h"
#include "support/driver_client.h"
#include "support/median.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace quorin;

namespace {

constexpr int kNotebooks = 500;
constexpr int kNotesPerNotebook = 20;
constexpr size_t kNoteBytes = 5000;
constexpr int kRuns = 9;
const char* const kQuery = "Quixotic 不存在的词";

const std::vector<std::string> kWords = {
    "meeting", "project", "Summary", "design", "review", "the", "and", "Search", "note", "library", "会议", "项目",
    "总结", "设计", "评审", "笔记本", "搜索", "目录", "图片", "版本", "今天", "计划", "完成", "问题", "需要",
    "release", "TODO", "数据", "接口", "测试"};

std::string note_text(std::mt19937& random, const std::string& title) {
  std::string text = "# " + title + "\n\n";
  std::uniform_int_distribution<size_t> word(0, kWords.size() - 1);
  std::uniform_int_distribution<int> line_length(6, 18);
  while (text.size() < kNoteBytes) {
    int words = line_length(random);
    for (int w = 0; w < words; ++w) text += kWords[word(random)] + (w + 1 < words ? " " : "");
    text += "\n";
  }
  return text;
}

size_t build_library(const fs::path& root) {
  std::mt19937 random(12345);
  size_t bytes = 0;
  for (int b = 0; b < kNotebooks; ++b) {
    std::string notebook_name = "笔记本 " + std::to_string(b);
    fs::path notebook = b < 10 ? root / notebook_name : root / ("笔记本 " + std::to_string(b % 10)) / notebook_name;
    fs::create_directories(notebook);
    (void)write_notebook_meta(notebook, NotebookMeta{});
    for (int n = 0; n < kNotesPerNotebook; ++n) {
      std::string title = "笔记 " + std::to_string(n);
      fs::path note = notebook / title;
      fs::create_directories(note / "assets");
      fs::create_directories(note / "versions");
      std::string text = note_text(random, title);
      bytes += text.size();
      test::write_file(note / (title + ".md"), text);
      test::write_file(note / ".note.json", "{\n  \"icon\": \"document\",\n  \"colorHex\": null\n}");
    }
  }
  return bytes;
}

}  // namespace

int main() {
  test::TempHome home;
  fs::create_directories(home.data() / "Trash");
  size_t bytes = build_library(home.library());
  test::DriverClient driver;

  double search = bench::median_ms(kRuns, [&] {
    Json answer = driver.call("search_notes", {{"query", kQuery}});
    if (!answer.value("ok", false) || !answer["value"].empty()) {
      std::fprintf(stderr, "search_notes did not answer an empty list: %s\n", answer.dump().c_str());
      std::exit(1);
    }
  });
  const std::string grep = std::string("LC_ALL=C.UTF-8 grep -r -i -F -l '") + kQuery + "' '" + home.library().string() +
                           "' >/dev/null";
  double baseline = bench::median_ms(kRuns, [&] {
    int status = std::system(grep.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
      std::fprintf(stderr, "grep found something or failed: %d\n", status);
      std::exit(1);
    }
  });

  std::printf("library: %d notes, %.1f MB of Markdown\n", kNotebooks * kNotesPerNotebook, bytes / 1e6);
  std::printf("search_notes without a match (command driver), median of %d: %.1f ms\n", kRuns, search);
  std::printf("grep -r -i -F -l (LC_ALL=C.UTF-8), median of %d: %.1f ms\n", kRuns, baseline);
  std::printf("ratio: %.2f\n", search / baseline);
  return 0;
}
