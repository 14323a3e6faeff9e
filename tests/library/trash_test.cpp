// The trash: its records, and the six commands through the command driver.
#include "library/trash.h"

#include <gtest/gtest.h>

#include <regex>

#include "library/side_files.h"
#include "support/library_fixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::read_file;
using test::write_file;

TEST(TrashRecord, AcceptsTheFourIdFormsOnly) {
  // Hyphenated in either case, 32 bare digits, braces around the hyphenated form, and the lower
  // case urn prefix. The last one has 0 where the others have the version digit 4, so the version
  // is not checked.
  for (const char* id :
       {"0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5B-D9CB-469F-A165-70867728950E",
        "0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
        "urn:uuid:0f8fad5b-d9cb-069f-a165-70867728950e"})
    EXPECT_TRUE(is_trash_id(id)) << id;
  // Near misses: a digit short, a letter past f, braces around bare digits, underscores for
  // hyphens, the prefix in upper case. An id becomes a folder name below the trash, so ".." and
  // anything with a path step must fail here.
  for (const char* id :
       {"", "..", "word", "0f8fad5b-d9cb-469f-a165-70867728950",
        "0f8fad5b-d9cb-469f-a165-70867728950g", "{0f8fad5bd9cb469fa16570867728950e}",
        "0f8fad5b_d9cb_469f_a165_70867728950e", "URN:UUID:0f8fad5b-d9cb-469f-a165-70867728950e",
        "../0f8fad5b-d9cb-469f-a165-7086772895"})
    EXPECT_FALSE(is_trash_id(id)) << id;
}

TEST(TrashRecord, ReadsAnyLayoutAndOffsetAndWritesZ) {
  // Keys come in any order and an unknown one is dropped. A missing createdAt reads as no value
  // and is written as null. 11:04:05.5 at +08:00 is 03:04:05.500 in UTC, and the fraction is
  // padded to three digits.
  auto meta = deserialize_trash_meta(
      R"({"title":"T","kind":"note","id":"x","originalPath":"a/T","trashedAt":"2026-01-02T11:04:05.5+08:00","extra":1})");
  ASSERT_TRUE(meta.ok()) << meta.error().text();
  EXPECT_EQ(meta->created_at, std::nullopt);
  EXPECT_EQ(
      serialize_trash_meta(*meta),
      "{\n  \"id\": \"x\",\n  \"kind\": \"note\",\n  \"originalPath\": \"a/T\",\n  \"title\": \"T\",\n"
      "  \"trashedAt\": \"2026-01-02T03:04:05.500Z\",\n  \"createdAt\": null\n}");
  // The written form must read back to the same instant, or a record would shift each time it is
  // rewritten.
  auto again = deserialize_trash_meta(serialize_trash_meta(*meta));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->trashed_at, meta->trashed_at);

  struct Case {
    const char* json;
    const char* error;
  };
  const Case bad[] = {
      {"[1]", "invalid type: sequence, expected struct TrashMeta at line 1 column 1"},
      {R"({"id":"x","kind":"note","originalPath":"a","trashedAt":"2026-01-02T03:04:05Z"})",
       "missing field `title` at line 1 column 77"},
      {R"({"id":"x","kind":"note","originalPath":"a","title":5,"trashedAt":"2026-01-02T03:04:05Z"})",
       "invalid type: integer `5`, expected a string at line 1 column 52"},
      {"{\"id\":\"x\",\"kind\":\"n\",\"originalPath\":\"a\",\"title\":\"t\",\n \"trashedAt\":\"yesterday\"}",
       "invalid value: string \"yesterday\", expected a RFC 3339 formatted date and time string at line 2 column 24"},
  };
  for (const auto& c : bad) {
    auto result = deserialize_trash_meta(c.json);
    ASSERT_FALSE(result.ok()) << c.json;
    EXPECT_EQ(result.error().kind(), AppError::Kind::Json);
    EXPECT_EQ(result.error().text(), c.error);
  }
  // A key given twice is an error; neither of the two ids wins.
  EXPECT_FALSE(
      deserialize_trash_meta(
          R"({"id":"x","id":"y","kind":"n","originalPath":"a","title":"t","trashedAt":"2026-01-02T03:04:05Z"})")
          .ok());
}

// The item is moved and its record written as two steps, so a failure of the second must undo the
// first. Otherwise the note would be gone from the library and, without a record, not listed in
// the trash either.
TEST(TrashMove, AFailedRecordWriteMovesTheItemBack) {
  test::TempHome home;
  fs::path note = home.library() / "Book" / "N";
  write_file(note / "N.md", "# N\n");
  fs::create_directories(home.data() / "Trash");
  // Stands in for the record writer and fails with ENOSPC without touching the disk, so the
  // rollback can be tested without filling a file system.
  auto full_disk = [](const fs::path&, std::string_view) -> Status { return AppError::io(ENOSPC); };
  Status moved = move_into_trash(note, "Book/N", "note", full_disk);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().text(), "磁盘空间不足（No space left on device (os error 28)）");
  EXPECT_EQ(read_file(note / "N.md"), "# N\n");
  // The folder made for the entry has to go as well, not just the payload inside it.
  EXPECT_EQ(folder_names(home.data() / "Trash"), std::vector<std::string>{});
}

// Adds the trash folder, which lies in the data folder, to the library fixture. entries() gives
// the names found there whether or not they are valid entries, so it also shows what list_trash
// skips.
class Trash : public test::LibraryFixture {
 protected:
  fs::path trash() const { return home_.data() / "Trash"; }
  std::vector<std::string> entries() const { return folder_names(trash()); }
};

TEST_F(Trash, RoundTripKeepsTheRecordAndPutsTheNoteBackInItsPlace) {
  note("Book/First", "# First\n");
  note("Book/Second", "# Second\n");
  fs::create_directories(lib("Book/Second/assets"));
  write_file(lib("Book/.order.json"), R"({"notebooks":[],"notes":["Second","First"]})");

  // The note goes first and so becomes an entry of its own; the notebook then takes only Second,
  // its order file and the rest along. The other way round, the path Book/First would no longer
  // exist.
  ok("move_note_to_trash", {{"path", "Book/First"}});
  ok("move_notebook_to_trash", {{"path", "Book"}});
  ASSERT_EQ(entries().size(), 2u);
  EXPECT_FALSE(fs::exists(lib("Book")));

  Json items = ok("list_trash");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["kind"], "notebook");  // trashed last, listed first
  EXPECT_EQ(items[0]["title"], "Book");
  EXPECT_EQ(items[1]["originalPath"], "Book/First");
  // The fraction is absent or has three, six or nine digits; the offset is written out as +00:00,
  // not Z.
  const std::regex plus(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  for (const Json& item : items) {
    std::string id = item["id"];
    EXPECT_EQ(folder_names(trash() / id), (std::vector<std::string>{"meta.json", "payload"}));
    Json record = Json::parse(read_file(trash() / id / "meta.json"));
    EXPECT_EQ(record["id"], id);
    for (const char* key : {"trashedAt", "createdAt"}) {
      if (record[key].is_null()) continue;  // file systems without creation times
      std::string z = record[key];
      ASSERT_EQ(z.back(), 'Z');
      // The record on disk and the answer hold the same instant in two spellings: a stored
      // "03:04:05.500Z" is listed as "03:04:05.500+00:00". Only the last character is exchanged,
      // so the digits of the fraction must agree too.
      EXPECT_EQ(item[key], z.substr(0, z.size() - 1) + "+00:00");
      EXPECT_TRUE(std::regex_match(item[key].get<std::string>(), plus)) << item[key];
    }
  }
  // "payload" is the trashed folder itself under a fixed name, so Second lies directly in it; the
  // name Book survives only in the record.
  EXPECT_TRUE(is_note_dir(trash() / items[0]["id"].get<std::string>() / "payload" / "Second"));

  // The note first: its notebook is made again as a plain folder; then the notebook cannot return.
  ok("restore_trash_item", {{"id", items[1]["id"]}});
  EXPECT_TRUE(is_note_dir(lib("Book/First")));
  EXPECT_EQ(folder_names(lib("Book")), std::vector<std::string>{"First"});
  EXPECT_EQ(fails("restore_trash_item", {{"id", items[0]["id"]}}), "目标已存在：Book");
  // A refused restore keeps its entry, so the notebook can still be restored later or deleted for
  // good.
  EXPECT_EQ(ok("list_trash").size(), 1u);

  ok("permanently_delete_trash_item", {{"id", items[0]["id"]}});
  EXPECT_TRUE(entries().empty());
}

TEST_F(Trash, RestoreToItsOldPlaceInTheOrder) {
  note("Book/A", "# A\n");
  note("Book/B", "# B\n");
  write_file(lib("Book/.order.json"), R"({"notebooks":[],"notes":["A","B"]})");
  ok("move_note_to_trash", {{"path", "Book/A"}});
  // Trashing a note leaves its name in the order file. That is what lets the restored note come
  // back ahead of B instead of at the end.
  EXPECT_EQ(read_order_file(lib("Book")).notes, (std::vector<std::string>{"A", "B"}));
  Json items = ok("list_trash");
  // The id was read before this note was made at the old path. The restore must refuse and not
  // merge or overwrite; once the newer folder is removed, the same id works.
  note("Book/A", "# made since\n");
  EXPECT_EQ(fails("restore_trash_item", {{"id", items[0]["id"]}}), "目标已存在：Book/A");
  fs::remove_all(lib("Book/A"));
  ok("restore_trash_item", {{"id", items[0]["id"]}});
  EXPECT_EQ(read_file(lib("Book/A/A.md")), "# A\n");
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(ok("list_notebooks")[0]["notes"][0]["title"], "A");
}

// The note's notebook was trashed too, and a note of the notebook's name made since: the note
// cannot go back into that note's folder, where nothing would show it.
TEST_F(Trash, RestoreRefusesAPlaceThatBecameANote) {
  // The two moves leave Book/Sub free, and create_note then makes a note folder at that path. The
  // trashed note's parent therefore exists again as a folder, but not as a notebook, so a test for
  // existence alone would let the restore through.
  note("Book/Sub/N", "# N\nprecious");
  ok("move_note_to_trash", {{"path", "Book/Sub/N"}});
  ok("move_notebook_to_trash", {{"path", "Book/Sub"}});
  ok("create_note", {{"notebookPath", "Book"}, {"title", "Sub"}});
  Json items = ok("list_trash");
  // The notebook was trashed last and is listed first, which puts the note at index 1. The check
  // guards the index used below.
  ASSERT_EQ(items[1]["originalPath"], "Book/Sub/N");
  EXPECT_EQ(fails("restore_trash_item", {{"id", items[1]["id"]}}), "笔记本不存在");
  EXPECT_EQ(ok("list_trash").size(), 2u);
  EXPECT_EQ(read_file(trash() / items[1]["id"].get<std::string>() / "payload" / "N.md"),
            "# N\nprecious");
  EXPECT_FALSE(fs::exists(lib("Book/Sub/N")));
}

// Each refusal has its own words: nothing at the path, a folder that is not a note, a path that is
// not allowed. The note is checked at the end, before the one command that does move it.
TEST_F(Trash, RefusalsTouchNothing) {
  note("Book/N", "# N\n");
  EXPECT_EQ(fails("move_note_to_trash", {{"path", "Book/Missing"}}), "笔记不存在：Book/Missing");
  EXPECT_EQ(fails("move_note_to_trash", {{"path", "Book"}}), "不是有效笔记包：Book");
  EXPECT_EQ(fails("move_notebook_to_trash", {{"path", "Nope"}}), "笔记本不存在：Nope");
  EXPECT_EQ(fails("move_note_to_trash", {{"path", ""}}), "无效的笔记库相对路径");
  EXPECT_EQ(fails("move_notebook_to_trash", {{"path", ""}}), "无效的笔记库相对路径");
  for (const char* id : {"..", "word", ""}) {
    EXPECT_EQ(fails("restore_trash_item", {{"id", id}}), "无效的回收站条目");
    EXPECT_EQ(fails("permanently_delete_trash_item", {{"id", id}}), "无效的回收站条目");
  }
  // A well-formed id without an entry is no error: deleting what is already gone answers null, so
  // a repeated delete does no harm. A malformed id, as above, is refused.
  EXPECT_TRUE(ok("permanently_delete_trash_item", {{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"}})
                  .is_null());
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(is_note_dir(lib("Book/N")));
  // A note folder may be trashed as a notebook.
  ok("move_notebook_to_trash", {{"path", "Book/N"}});
  EXPECT_EQ(ok("list_trash")[0]["kind"], "notebook");
}

TEST_F(Trash, IdsInEveryFormNameTheirFolder) {
  const std::string hyphenated = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // The id is used as the folder name just as it is spelled, without being turned into one common
  // form. The record's own id is "r" here, so the entry is found by its folder and not by what the
  // record says.
  for (const std::string& id : {hyphenated, std::string("0F8FAD5BD9CB469FA16570867728950E"),
                                "{" + hyphenated + "}", "urn:uuid:" + hyphenated}) {
    fs::create_directories(trash() / id / "payload" / "X");
    write_file(
        trash() / id / "meta.json",
        R"({"id":"r","kind":"notebook","originalPath":"Restored","title":"X","trashedAt":"2026-01-02T03:04:05Z"})");
    ok("restore_trash_item", {{"id", id}});
    EXPECT_TRUE(fs::is_directory(lib("Restored/X"))) << id;
    EXPECT_FALSE(fs::exists(trash() / id));
    // Each round restores to the same path, which the next one would find taken.
    fs::remove_all(lib("Restored"));
    // A bare folder with neither record nor payload can still be deleted, so a damaged entry does
    // not stay for ever.
    fs::create_directories(trash() / id);
    ok("permanently_delete_trash_item", {{"id", id}});
    EXPECT_FALSE(fs::exists(trash() / id)) << id;
  }
}

TEST_F(Trash, ListingSkipsBadEntriesAndEmptyingRemovesEveryFolderButNoLinkTarget) {
  fs::create_directories(trash());
  // The last %s has no quotes around it, so the caller passes either null or a string with its own
  // quotes.
  const char* record =
      R"({"id":"%s","kind":"note","originalPath":"a","title":"t","trashedAt":"%s","createdAt":%s})";
  auto write_record = [&](const std::string& entry, const char* time, const char* created) {
    char text[512];
    std::snprintf(text, sizeof text, record, entry.c_str(), time, created);
    write_file(trash() / entry / "meta.json", text);
  };
  write_record("11111111-1111-4111-8111-111111111111", "2026-01-02T03:04:05Z", "null");
  // A quarter of a second later than the other two, so it is listed first. Midnight at +02:00 is
  // 22:00 of the day before in UTC, which is why createdAt comes back as 31 May.
  write_record("22222222-2222-4222-8222-222222222222", "2026-01-02T03:04:05.25Z",
               "\"2025-06-01T00:00:00+02:00\"");
  write_record("33333333-3333-4333-8333-333333333333", "2026-01-02T03:04:05Z", "null");
  fs::create_directories(trash() / "44444444-4444-4444-8444-444444444444");  // no record
  // The record is JSON, but its id is a number; such an entry is left out and the listing still
  // succeeds.
  write_file(trash() / "55555555-5555-4555-8555-555555555555" / "meta.json", "{\"id\":1}");
  write_file(trash() / "loose-file", "a plain file stays");

  Json items = ok("list_trash");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["id"], "22222222-2222-4222-8222-222222222222");
  EXPECT_EQ(items[0]["trashedAt"], "2026-01-02T03:04:05.250+00:00");
  EXPECT_EQ(items[0]["createdAt"], "2025-05-31T22:00:00+00:00");
  // Equal times keep the listing order; no payload and no stored time: createdAt is null.
  EXPECT_EQ(items[1]["id"], "11111111-1111-4111-8111-111111111111");
  EXPECT_EQ(items[2]["id"], "33333333-3333-4333-8333-333333333333");
  EXPECT_TRUE(items[1]["createdAt"].is_null());

  // An entry that is a link to a folder outside: the link goes, its target stays whole.
  fs::path outside = home_.base() / "outside";
  write_file(outside / "precious.txt", "keep me");
  fs::create_directory_symlink(outside, trash() / "66666666-6666-4666-8666-666666666666");
  fs::create_directories(trash() / "77777777-7777-4777-8777-777777777777");
  // The link is one level down this time, in the place of the payload. Removing the entry must not
  // walk through it into the outside folder.
  fs::create_directory_symlink(outside,
                               trash() / "77777777-7777-4777-8777-777777777777" / "payload");

  EXPECT_TRUE(ok("empty_trash").is_null());
  // Emptying also takes the folders that the listing skipped; the plain file stays.
  EXPECT_EQ(entries(), std::vector<std::string>{"loose-file"});
  EXPECT_EQ(read_file(outside / "precious.txt"), "keep me");

  fs::create_directory_symlink(outside, trash() / "88888888-8888-4888-8888-888888888888");
  ok("permanently_delete_trash_item", {{"id", "88888888-8888-4888-8888-888888888888"}});
  EXPECT_EQ(folder_names(outside), std::vector<std::string>{"precious.txt"});
  EXPECT_EQ(ok("list_trash"), Json::array());
}

}  // namespace
}  // namespace quorin
