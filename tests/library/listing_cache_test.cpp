// The listing cache against a fresh walk: seeded random changes made on disk the way other
// programs make them (folders made, removed, renamed and moved, side files and Markdown files
// written in place, times set, links), each followed by a listing that must equal the walk's,
// with notifications and with times alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "library/listing_cache.h"
#include "library/note_search.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Names the changes draw from: letter case, spaces, a hidden name, a name that is not UTF-8.
const std::vector<std::string> kNames = {"Plan",    "plan",       "Work", "a b", "Z",
                                         ".hidden", "Notes \xff", "会议", "x",   "assets"};

class RandomLibrary {
 public:
  RandomLibrary(fs::path root, unsigned seed) : root_(std::move(root)), random_(seed) {}

  // One change, as another program would make it; one that the library refuses (a name taken by
  // a file, say) is left out.
  void change() {
    try {
      change_once();
    } catch (const std::exception&) {
    }
  }

 private:
  void change_once() {
    std::vector<fs::path> folders = all_folders();
    const fs::path at = pick(folders);
    switch (random_() % 13) {
      case 0:  // a notebook
        fs::create_directories(at / name());
        break;
      case 1:  // a note
      case 2: {
        fs::path note = at / name();
        write_file(note / (note.filename().string() + ".md"), "# " + name() + "\nplan of work\n");
        if (random_() % 2) write_file(note / ".note.json", R"({"icon":"star","colorHex":null})");
        if (random_() % 2) fs::create_directories(note / "assets");
        break;
      }
      case 3:  // removed
        if (at != root_) fs::remove_all(at);
        break;
      case 4: {  // renamed or moved, over nothing
        fs::path to = pick(folders) / name();
        std::error_code ec;
        if (at != root_ && !fs::exists(to) && to.string().rfind(at.string() + "/", 0) != 0)
          fs::rename(at, to, ec);
        break;
      }
      case 5: {  // the order, written in place
        std::string list;
        for (int i = 0; i < 4; ++i) list += std::string(i ? "," : "") + "\"" + pick(kNames) + "\"";
        overwrite(at / ".order.json", "{\"notebooks\":[" + list + "],\"notes\":[" + list + "]}");
        break;
      }
      case 6:  // appearance, valid or damaged
        overwrite(at / (is_note(at) ? ".note.json" : ".notebook.json"),
                  random_() % 3 ? "{\"icon\":\"i" + std::to_string(random_() % 1000) +
                                      "\",\"colorHex\":\"#aabbcc\"}"
                                : "{oops");
        break;
      case 7:  // a note's text written, or its time set
        if (is_note(at)) {
          fs::path md = at / (at.filename().string() + ".md");
          if (random_() % 2) {
            std::ofstream(md, std::ios::app) << "more plan\n";
          } else {
            fs::last_write_time(
                md, fs::file_time_type(std::chrono::seconds(1'600'000'000 + random_() % 1000)));
          }
        }
        break;
      case 8:  // a note loses its Markdown file, or a notebook gains one
        if (at != root_) {
          fs::path md = at / (at.filename().string() + ".md");
          if (fs::exists(md))
            fs::remove(md);
          else
            write_file(md, "now a note\n");
        }
        break;
      case 9: {  // a link to a folder (an ancestor's, at times) or to nothing
        fs::path link = pick(folders) / name();
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(link)))
          fs::create_directory_symlink(random_() % 4 ? at : root_ / "gone", link, ec);
        break;
      }
      case 10:  // a plain file, which the listing leaves out
        write_file(at / (name() + ".txt"), "text");
        break;
      case 11: {  // a side file that is a link to a file elsewhere, then changed there
        fs::path target =
            root_.parent_path() / ("outside-" + std::to_string(random_() % 3) + ".json");
        overwrite(target,
                  "{\"icon\":\"o" + std::to_string(random_() % 1000) + "\",\"colorHex\":null}");
        fs::path side = at / (is_note(at) ? ".note.json" : ".notebook.json");
        std::error_code ec;
        if (at != root_ && !fs::exists(fs::symlink_status(side)))
          fs::create_symlink(target, side, ec);
        break;
      }
      default: {  // a note's folder renamed without its file, as a file manager does
        if (is_note(at)) {
          std::error_code ec;
          fs::rename(at, at.parent_path() / (at.filename().string() + " 2"), ec);
        }
        break;
      }
    }
  }

  std::string name() { return pick(kNames); }

  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[random_() % items.size()];
  }

  static bool is_note(const fs::path& folder) {
    return fs::is_regular_file(folder / (folder.filename().string() + ".md"));
  }

  // Rewritten in place, so the folder's entries do not change; the size always does, so even a
  // file system with coarse times tells the two texts apart.
  void overwrite(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::trunc) << text << std::string(++writes_ % 7, ' ');
  }

  std::vector<fs::path> all_folders() {
    std::vector<fs::path> out{root_};
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_symlink()) {
        it.disable_recursion_pending();
        continue;
      }
      std::string name = it->path().filename().string();
      if (it->is_directory()) out.push_back(it->path());
    }
    return out;
  }

  fs::path root_;
  std::mt19937 random_;
  unsigned writes_ = 0;
};

std::string fresh_listing(const fs::path& root, TreeDetail detail = TreeDetail::Full) {
  auto tree = scan_notebook_dir(root, std::nullopt, detail);
  return tree.ok() ? to_compact_json(serialize_notebook_nodes(*tree))
                   : "error: " + tree.error().text();
}

std::string hits_of(const std::vector<NotebookNode>& tree, const std::string& query) {
  std::vector<SearchHit> hits;
  search_notebook_tree(tree, query, hits);
  return to_compact_json(serialize_search_hits(hits));
}

// A caller of `changes` that keeps what it is told, as the page does: the tree it then holds must
// be the walk's.
class ChangesClient {
 public:
  std::string tree_after_changes(ListingCache& cache, const fs::path& root) {
    auto answer = cache.changes(root, version_);
    if (!answer.ok()) return "error: " + answer.error().text();
    Json changes = Json::parse(answer_json_text(*answer));
    if (changes["full"].get<bool>()) held_.clear();
    version_ = changes["version"].get<std::string>();
    for (Json& notebook : changes["notebooks"]) held_[notebook["id"].get<std::string>()] = notebook;
    Json tree = Json::array();
    for (const Json& id : changes["top"]) tree.push_back(node(id.get<std::string>()));
    return to_compact_json(tree);
  }

 private:
  Json node(const std::string& id) {
    Json notebook = held_.at(id);
    Json children = Json::array();
    for (const Json& child : notebook["children"])
      children.push_back(node(child.get<std::string>()));
    notebook["children"] = std::move(children);
    return notebook;
  }
  std::string version_;  // none at first: an unknown version asks for everything
  std::map<std::string, Json> held_;
};

void check_against_walk(bool use_notifications, unsigned seed) {
  test::TempHome home;
  const fs::path root = home.library();
  fs::create_directories(root / "Work" / "Plan");
  write_file(root / "Work" / "Plan" / "Plan.md", "# Plan\n");
  ListingCache cache(use_notifications);
  ChangesClient client;
  RandomLibrary library(root, seed);
  for (int step = 0; step < 300; ++step) {
    // Several changes between two listings now and then, as between two refreshes.
    for (unsigned n = step % 5 == 0 ? 3 : 1; n > 0; --n) library.change();
    const std::string walked = fresh_listing(root);
    auto listed = cache.listing(root);
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    ASSERT_EQ(answer_json_text(*listed), walked) << "seed " << seed << ", step " << step;
    ASSERT_EQ(client.tree_after_changes(cache, root), walked)
        << "changes, seed " << seed << ", step " << step;
    if (step % 10 == 0) {
      auto names = cache.names_tree(root);
      ASSERT_TRUE(names.ok());
      ASSERT_EQ(to_compact_json(serialize_notebook_nodes(*names)),
                fresh_listing(root, TreeDetail::Names));
      auto walked = scan_notebook_dir(root, std::nullopt, TreeDetail::Names);
      ASSERT_TRUE(walked.ok());
      for (const char* query : {"plan", "work/", "a b"})
        ASSERT_EQ(hits_of(*names, query), hits_of(*walked, query))
            << "seed " << seed << ", step " << step;
    }
  }
}

TEST(ListingCache, AnswersAsAFreshWalkWithNotifications) {
  for (unsigned seed : {1u, 2u, 3u}) check_against_walk(true, seed);
}

TEST(ListingCache, AnswersAsAFreshWalkWithTimesAlone) {
  for (unsigned seed : {4u, 5u}) check_against_walk(false, seed);
}

TEST(ListingCache, ChangesNameOnlyTheNotebooksReadSinceTheVersionHeld) {
  test::TempHome home;
  const fs::path root = home.library();
  write_file(root / "A" / "One" / "One.md", "1");
  write_file(root / "A" / "Sub" / "Two" / "Two.md", "2");
  write_file(root / "B" / "Three" / "Three.md", "3");
  ListingCache cache;
  auto read = [&](const std::string& since) {
    auto answer = cache.changes(root, since);
    EXPECT_TRUE(answer.ok());
    return Json::parse(answer_json_text(*answer));
  };
  auto ids = [](const Json& changes) {
    std::vector<std::string> out;
    for (const Json& notebook : changes["notebooks"]) out.push_back(notebook["id"]);
    return out;
  };
  const Json all = read("");
  EXPECT_TRUE(all["full"].get<bool>());
  EXPECT_EQ(ids(all), (std::vector<std::string>{"A", "A/Sub", "B"}));
  EXPECT_EQ(all["top"], Json::parse(R"(["A","B"])"));
  EXPECT_EQ(all["notebooks"][0]["children"], Json::parse(R"(["A/Sub"])"));

  const Json same = read(all["version"]);
  EXPECT_FALSE(same["full"].get<bool>());
  EXPECT_EQ(same["version"], all["version"]);
  EXPECT_TRUE(same["notebooks"].empty());

  write_file(root / "A" / "Sub" / "Two" / "Two.md", "changed");
  const Json one = read(all["version"]);
  EXPECT_EQ(ids(one), (std::vector<std::string>{"A/Sub"}));
  EXPECT_TRUE(read(one["version"])["notebooks"].empty());

  // An unknown version, or one of an earlier tree, is answered with everything.
  for (const char* unknown : {"x", "1", "1.", ".1", "99999999999.0", "1.2.3"})
    EXPECT_TRUE(read(unknown)["full"].get<bool>()) << unknown;
}

// A note's summary is written out from its record at each answer: names that need escaping or
// cannot be shown, appearances that notes share, and times from before 1970 or with a fraction of
// a second must read as the walk writes them, also after one of the sharing notes changes.
TEST(ListingCache, NotesWrittenFromTheirRecordsReadAsTheWalkWrites) {
  test::TempHome home;
  const fs::path root = home.library();
  const fs::path book = root / "Book \"quoted\"";
  struct Case {
    std::string name;
    std::string meta;  // the note's .note.json; empty: none
    std::optional<std::chrono::nanoseconds> written;  // the Markdown file's time since 1970
  };
  const std::vector<Case> cases = {
      {"say \"hi\"", R"({"icon":"star","colorHex":"#aabbcc"})", std::nullopt},
      {"back\\slash", R"({"icon":"star","colorHex":"#aabbcc"})", std::nullopt},
      {"tab\there and\nline", R"({"icon":"star","colorHex":null})", std::nullopt},
      {"not UTF-8 \xff", "{oops", std::nullopt},
      {"会议 \u0001", R"({"icon":"星 \"x\"","colorHex":"#000000"})", std::nullopt},
      {"before 1970", "", -std::chrono::nanoseconds(86'400'123'456'789)},
      {"fraction", "", std::chrono::nanoseconds(1'700'000'000'000'001'000)},
  };
  for (const Case& c : cases) {
    const fs::path note = book / c.name;
    write_file(note / (c.name + ".md"), "# " + c.name + "\n");
    if (!c.meta.empty()) write_file(note / ".note.json", c.meta);
    if (c.written)
      fs::last_write_time(note / (c.name + ".md"),
                          std::chrono::file_clock::from_sys(
                              std::chrono::sys_time<std::chrono::nanoseconds>(*c.written)));
  }
  ListingCache cache;
  ChangesClient client;
  auto check = [&](const char* when) {
    auto listed = cache.listing(root);
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(answer_json_text(*listed), fresh_listing(root)) << when;
    EXPECT_EQ(client.tree_after_changes(cache, root), fresh_listing(root)) << when;
  };
  check("first");
  write_file(book / "say \"hi\"" / ".note.json", R"({"icon":"moon","colorHex":"#aabbcc"})");
  check("after one of the notes that shared an appearance changed it");
  EXPECT_NE(fresh_listing(root).find(R"("icon":"moon")"), std::string::npos);
  EXPECT_NE(fresh_listing(root).find(R"("icon":"star")"), std::string::npos);
}

TEST(ListingCache, ALibraryRootReplacedIsReadAfresh) {
  test::TempHome home;
  const fs::path root = home.library();
  write_file(root / "Old" / "A" / "A.md", "a");
  ListingCache cache;
  ASSERT_TRUE(cache.listing(root).ok());
  fs::remove_all(root);
  write_file(root / "New" / "B" / "B.md", "b");
  auto listed = cache.listing(root);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(answer_json_text(*listed), fresh_listing(root));
}

}  // namespace
}  // namespace quorin
