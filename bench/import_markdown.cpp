// Times the import of one flat folder of Markdown files through the command driver at 1,000,
// 4,000 and 10,000 files, next to `cp -r` of the same folder, the two taking turns run by run.
// Each imported file becomes a note folder (its Markdown file, side file, "assets" and
// "versions"), so an import writes several items per file copied. Run: build/bench-import_markdown
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>

#include "support/driver_client.h"
#include "support/median.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace quorin;

namespace {

constexpr int kRuns = 3;

const char* const kLines[] = {"## 会议记录",
                              "- 讨论了 release 计划",
                              "1. 完成 search 改进",
                              "> 引用：今天的问题",
                              "```\ncode block\n```",
                              "| a | b |\n|---|---|\n| 1 | 2 |",
                              "普通段落，带 **粗体** 和 `代码`。",
                              "Plain English paragraph with a [link](https://example.com)."};

void build_folder(const fs::path& folder, int files) {
  std::mt19937 random(99);
  fs::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    std::string text = "# 笔记 " + std::to_string(i) + "\n\n";
    while (text.size() < 2000) text += std::string(kLines[random() % std::size(kLines)]) + "\n\n";
    test::write_file(folder / ("笔记 " + std::to_string(i) + ".md"), text);
  }
}

void run_ok(const std::string& command) {
  int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

Json expect_ok(const Json& answer, const char* what) {
  if (!answer.value("ok", false)) {
    std::fprintf(stderr, "%s failed: %s\n", what, answer.dump().c_str());
    std::exit(1);
  }
  return answer["value"];
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come
  std::printf(
      "import of one flat folder of 2 KB Markdown files vs cp -r of it, medians of %d runs taking turns\n",
      kRuns);
  std::printf("%8s %12s %14s %12s %8s\n", "files", "import ms", "import us/file", "cp -r ms",
              "ratio");
  // Nothing is removed until every figure is taken: this file system passes over the inodes freed
  // in the last half minute when it makes new ones, so removing each run's notes and copies
  // would slow the runs after it, the more the larger they are.
  test::TempHome home;
  fs::create_directories(home.data() / "Trash");
  test::DriverClient driver;
  int round = 0;
  for (int files : {1000, 4000, 10000}) {
    fs::path source = home.base() / ("source-" + std::to_string(files));
    build_folder(source, files);
    // Each run imports into a new notebook and copies into a new folder, so every run starts
    // from an empty folder.
    std::string target;
    auto import = [&] {
      Json imported =
          expect_ok(driver.call("transfer_library", {{"operation", "import"},
                                                     {"paths", Json::array({source.string()})},
                                                     {"targetNotebookPath", target}}),
                    "import");
      if (imported["noteCount"] != files) {
        std::fprintf(stderr, "imported %s notes\n", imported["noteCount"].dump().c_str());
        std::exit(1);
      }
    };
    fs::path copy;
    auto cp = [&] { run_ok("cp -r '" + source.string() + "' '" + copy.string() + "'"); };
    std::vector<double> import_ms, cp_ms;
    for (int run = 0; run <= kRuns; ++run) {
      target = expect_ok(driver.call("create_notebook",
                                     {{"preferredName", "导入 " + std::to_string(round++)}}),
                         "create_notebook")
                   .get<std::string>();
      copy = home.base() / ("copy-" + std::to_string(round));
      double a = bench::time_ms(import);
      double b = bench::time_ms(cp);
      if (run == 0) continue;  // the warm-up
      import_ms.push_back(a);
      cp_ms.push_back(b);
    }
    double i = bench::median_of(import_ms), c = bench::median_of(cp_ms);
    std::printf("%8d %12.1f %14.1f %12.1f %8.2f\n", files, i, i * 1000 / files, c, i / c);
  }
  return 0;
}
