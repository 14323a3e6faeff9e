// Links placed inside note folders and in the trash never let a command write, prune, move or
// delete outside the data folder; and only a regular file makes a folder a note.
#include <gtest/gtest.h>

#include <functional>

#include "support/library_fixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::read_file;
using test::write_file;
using List = std::vector<std::string>;

constexpr const char* kThroughLink = "笔记库路径不能经过符号链接";
constexpr const char* kLinkTarget = "不能写入符号链接";
constexpr const char* kEntryId = "0f8fad5b-d9cb-469f-a165-70867728950e";

class OutsideLinks : public test::LibraryFixture {
 protected:
  OutsideLinks() {
    // The user's own folder outside the data folder, with files that look like snapshots.
    for (int i = 0; i < 40; ++i)
      write_file(outside() / ("v-2020010" + std::to_string(i) + ".md"), "mine");
    write_file(outside() / "payload" / "Stolen" / "Stolen.md", "# outside note\n");
    // A trash record, for a link that poses as a trash entry.
    write_file(outside() / "meta.json",
               R"({"id":"x","kind":"note","originalPath":"B/Stolen","title":"Stolen",)"
               R"("trashedAt":"2026-01-02T03:04:05Z"})");
    before_ = folder_names(outside());
  }
  fs::path outside() const { return home_.base() / "outside"; }
  fs::path trash() const { return home_.data() / "Trash"; }
  void expect_outside_untouched() {
    EXPECT_EQ(folder_names(outside()), before_);
    EXPECT_EQ(read_file(outside() / "v-20200100.md"), "mine");
    EXPECT_EQ(read_file(outside() / "payload" / "Stolen" / "Stolen.md"), "# outside note\n");
  }
  List before_;
};

TEST_F(OutsideLinks, EveryWriteThroughALinkIsRefusedAndTheOutsideStaysWhole) {
  struct Case {
    const char* what;
    std::function<void()> place;  // puts the link into the fixture
    std::function<std::string()> run;
    const char* error;
  };
  const Case cases[] = {
      {"a versions folder that is a link gets no snapshot and no pruning",
       [&] { fs::create_directory_symlink(outside(), lib("B/N/versions")); },
       [&] {
         return fails("write_note",
                      {{"path", "B/N"}, {"content", "# new\n"}, {"expectedContent", "# N\n"}});
       },
       kThroughLink},
      {"restoring a version writes no snapshot through a versions link",
       [&] { fs::create_directory_symlink(outside(), lib("B/N/versions")); },
       [&] {
         return fails("restore_note_version", {{"path", "B/N"}, {"versionId", "v-20200100"}});
       },
       kThroughLink},
      {"an assets folder that is a link receives no image",
       [&] {
         fs::create_directory_symlink(outside(), lib("B/N/assets"));
         write_file(home_.base() / "p.png",
                    std::string("\x89PNG\r\n\x1a\n", 8) + std::string(16, '\0'));
       },
       [&] {
         return fails("store_note_asset",
                      {{"notePath", "B/N"}, {"sourcePath", (home_.base() / "p.png").string()}});
       },
       kThroughLink},
      {"a Markdown file that is a link is not written through",
       [&] {
         fs::remove(lib("B/N/N.md"));
         fs::create_symlink(outside() / "v-20200100.md", lib("B/N/N.md"));
       },
       [&] {
         return fails("write_note",
                      {{"path", "B/N"}, {"content", "# new\n"}, {"expectedContent", "mine"}});
       },
       kLinkTarget},
      {"a trash entry that is a link is not restored into the library",
       [&] {
         fs::create_directories(trash());
         fs::create_directory_symlink(outside(), trash() / kEntryId);
       },
       [&] {
         return fails("restore_trash_item", {{"id", kEntryId}});
       },
       kThroughLink},
      {"a Trash that is a link is not emptied",
       [&] { fs::create_directory_symlink(outside(), trash()); },
       [&] { return fails("empty_trash"); }, kThroughLink},
      {"a Trash that is a link takes no trashed note",
       [&] { fs::create_directory_symlink(outside(), trash()); },
       [&] {
         return fails("move_note_to_trash", {{"path", "B/N"}});
       },
       kThroughLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home_.library());
    fs::remove_all(trash());
    note("B/N", "# N\n");
    c.place();
    EXPECT_EQ(c.run(), c.error);
    expect_outside_untouched();
    EXPECT_FALSE(fs::exists(lib("B/Stolen")));
  }
  // The note itself is unchanged by every refusal above.
  EXPECT_EQ(read_file(lib("B/N/N.md")), "# N\n");
}

TEST_F(OutsideLinks, ATrashLinkIsRefusedBeforeAnEntryIsDeleted) {
  fs::create_directories(outside() / kEntryId / "payload");
  fs::create_directory_symlink(outside(), trash());
  EXPECT_EQ(fails("permanently_delete_trash_item", {{"id", kEntryId}}), kThroughLink);
  EXPECT_TRUE(fs::is_directory(outside() / kEntryId / "payload"));
}

TEST_F(OutsideLinks, ReadsThroughLinksStayAsTheyWere) {
  note("B/N", "# N\n");
  fs::create_directory_symlink(outside(), lib("B/N/versions"));
  EXPECT_EQ(ok("read_note", {{"path", "B/N"}}), "# N\n");
  EXPECT_EQ(ok("read_note_version", {{"path", "B/N"}, {"versionId", "v-20200100"}}), "mine");
  EXPECT_EQ(ok("list_note_versions", {{"path", "B/N"}}).size(), 40u);
}

// A folder named like its parent plus ".md" does not make the parent a note: the parent stays a
// notebook, and the note inside the ".md" folder is listed, read and found.
TEST_F(OutsideLinks, OnlyARegularFileMakesANote) {
  note("B/Plan/Plan.md/Inner", "# Inner\nneedle\n");
  Json tree = ok("list_notebooks");
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_TRUE(tree[0]["notes"].empty()) << tree.dump();
  ASSERT_EQ(tree[0]["children"].size(), 1u);
  EXPECT_EQ(tree[0]["children"][0]["id"], "B/Plan");
  ASSERT_EQ(tree[0]["children"][0]["children"].size(), 1u);
  EXPECT_EQ(tree[0]["children"][0]["children"][0]["notes"][0]["id"], "B/Plan/Plan.md/Inner");
  EXPECT_EQ(fails("read_note", {{"path", "B/Plan"}}), "笔记不存在或已移到回收站");
  EXPECT_EQ(ok("read_note", {{"path", "B/Plan/Plan.md/Inner"}}), "# Inner\nneedle\n");
  Json hits = ok("search_notes", {{"query", "needle"}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["path"], "B/Plan/Plan.md/Inner");
  // A notebook, so it can be renamed as one and not as a note.
  EXPECT_EQ(fails("rename_note", {{"path", "B/Plan"}, {"newTitle", "X"}}),
            "笔记不存在或已移到回收站");
}

}  // namespace
}  // namespace quorin
