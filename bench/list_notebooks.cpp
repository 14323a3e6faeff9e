// Times list_notebooks through the command driver on a library of 10,000 notes in 500 notebooks,
// next to a plain walk that stats every entry of the same tree. Run: build/bench-list_notebooks
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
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
constexpr int kRuns = 15;

// Writes the library straight to disk, without the driver. Notebooks 0 to 9 sit at the root and
// the rest go under number b % 10, so notebook 57 lands inside notebook 7 and each group ends up
// with 49 nested notebooks.
void build_library(const fs::path& root) {
  OrderFile top;
  for (int b = 0; b < kNotebooks; ++b) {
    std::string notebook_name = "笔记本 " + std::to_string(b);
    // Ten top-level groups with nested notebooks, so the walk also descends.
    fs::path notebook =
        b < 10 ? root / notebook_name : root / ("笔记本 " + std::to_string(b % 10)) / notebook_name;
    // The root's order file names just these ten. Nested notebooks are put in no order file, since
    // each notebook's own file lists only its notes.
    if (b < 10) top.notebooks.push_back(notebook_name);
    fs::create_directories(notebook);
    (void)write_notebook_meta(notebook, NotebookMeta{});
    OrderFile order;
    for (int n = 0; n < kNotesPerNotebook; ++n) {
      std::string title = "笔记 " + std::to_string(n);
      fs::path note = notebook / title;
      fs::create_directories(note / "assets");
      fs::create_directories(note / "versions");
      test::write_file(note / (title + ".md"), "# " + title + "\n\n正文。\n");
      test::write_file(note / ".note.json",
                       "{\n  \"icon\": \"document\",\n  \"colorHex\": null\n}");
      order.notes.push_back(title);
    }
    (void)write_order_file(notebook, order);
  }
  (void)write_order_file(root, top);
}

// Counts the entries below the root, not the root itself. Each note adds five (its folder, two
// subfolders and two files), so the notes alone give 50,000. A walk error ends the loop with the
// count so far instead of throwing.
size_t plain_walk(const fs::path& root) {
  size_t count = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code stat_error;
    if (fs::status(it->path(), stat_error).type() != fs::file_type::none) ++count;
  }
  return count;
}

}  // namespace

int main() {
  test::TempHome home;
  fs::create_directories(home.data() / "Trash");
  build_library(home.library());
  test::DriverClient driver;

  size_t notes = 0;
  // The timed step includes checking the reply and counting its notes.
  double listing = bench::median_ms(kRuns, [&] {
    Json answer = driver.call("list_notebooks");
    if (!answer.value("ok", false)) {
      std::fprintf(stderr, "list_notebooks failed: %s\n", answer.dump().c_str());
      std::exit(1);
    }
    // A std::function, because a lambda held in auto cannot name itself to recurse. As built here,
    // a group counts 20 notes of its own plus 49 * 20 nested ones, 1,000 in all.
    std::function<size_t(const Json&)> count = [&](const Json& nodes) {
      size_t total = 0;
      for (const Json& node : nodes) total += node["notes"].size() + count(node["children"]);
      return total;
    };
    notes = count(answer["value"]);
  });
  size_t entries = 0;
  // Starts once the listing runs are over, with a warm-up of its own.
  double walk = bench::median_ms(kRuns, [&] { entries = plain_walk(home.library()); });

  std::printf("library: %d notebooks, %zu notes listed, %zu entries on disk\n", kNotebooks, notes,
              entries);
  std::printf("list_notebooks (command driver), median of %d: %.1f ms\n", kRuns, listing);
  std::printf("plain walk with a stat per entry, median of %d: %.1f ms\n", kRuns, walk);
  std::printf("ratio: %.2f\n", listing / walk);
  return 0;
}
