// Backup and restore through the command driver, as the page runs them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <regex>

#include "library/base64.h"
#include "support/driver_client.h"
#include "support/temp_home.h"
#include "support/tree_snapshot.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::error_of;
using test::read_file;
using test::snapshot_tree;
using test::TempHome;
using test::write_file;

// Names the trash folder and fills the id in its meta.json; the round-trip test recognises the
// restored entry by its id differing from this one.
constexpr const char* kTrashId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A small library: a notebook with an ordered note and its image, and one trashed note.
void make_library(const TempHome& home) {
  fs::path lib = home.library();
  write_file(lib / ".order.json", "{\n  \"notebooks\": [\n    \"工作\"\n  ],\n  \"notes\": []\n}");
  write_file(lib / "工作" / ".notebook.json", "{\"icon\":\"star\",\"colorHex\":\"#f00\"}");
  write_file(lib / "工作" / "计划 A" / "计划 A.md", "# 计划 A\n\n![图](assets/x.png)\n");
  write_file(lib / "工作" / "计划 A" / ".note.json", "{}");
  // The length 10 is given because the bytes end in two NULs, which the constructor without a
  // length would drop.
  write_file(lib / "工作" / "计划 A" / "assets" / "x.png",
             std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  // Put there by another program: a name differing only in letter case is another file here.
  write_file(lib / "工作" / "计划 A" / "assets" / "X.png", "another image");
  fs::create_directories(lib / "工作" / "计划 A" / "versions");
  // Stands for a write that was cut short; the backup has to leave it out.
  write_file(lib / "工作" / "计划 A" / ".jqv-write-leftover", "partial");
  // An empty file must stay distinct from a folder in the backup: its data is "" where a folder
  // has null.
  write_file(lib / "工作" / "空.md", "");
  fs::path entry = home.data() / "Trash" / kTrashId;
  write_file(entry / "payload" / "Old.md", "# Old");
  write_file(entry / "payload" / ".note.json", "{}");
  // The +08:00 offset and the unknown key `extra` are there on purpose: the round-trip test
  // expects the time in UTC and the key gone after a restore.
  write_file(entry / "meta.json",
             std::string("{\"id\":\"") + kTrashId +
                 "\",\"kind\":\"note\",\"originalPath\":\"工作/Old\",\"title\":\"Old\","
                 "\"trashedAt\":\"2026-12-01T10:00:00+08:00\",\"createdAt\":null,\"extra\":1}");
}

// Sends a null target notebook and returns the raw answer, so callers check "ok", "value" or the
// error themselves.
Json transfer(DriverClient& driver, const std::string& operation,
              const std::vector<std::string>& paths) {
  return driver.call(
      "transfer_library",
      Json{{"operation", operation}, {"paths", paths}, {"targetNotebookPath", nullptr}});
}

TEST(Backup, AnEmptyLibraryGivesTheTwoRoots) {
  TempHome home;
  fs::create_directories(home.library());
  fs::create_directories(home.data() / "Trash");
  DriverClient driver;
  fs::path out = home.base() / "empty.jqvbackup";
  Json answer = transfer(driver, "backup", {out.string()});
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  EXPECT_EQ(answer["value"], (Json{{"path", out.string()}, {"noteCount", 0}}));
  // Comparing the full text also fixes the key order and the absence of white space, not just the
  // content. Null data with a null digest marks a folder.
  EXPECT_EQ(
      read_file(out),
      R"({"format":"QuorinNoteEditor","version":1,"entries":[{"path":"Notebooks","data":null,"sha256":null},)"
      R"({"path":"Trash","data":null,"sha256":null}]})");
}

TEST(Backup, RefusesExistingTargetsTargetsInsideTheDataFolderAndLinks) {
  TempHome home;
  make_library(home);
  DriverClient driver;
  write_file(home.base() / "taken", "x");
  EXPECT_EQ(error_of(transfer(driver, "backup", {(home.base() / "taken").string()})),
            "请选择一个尚不存在的目标文件或目录");
  // A relative target gets the same message as one that is already taken.
  EXPECT_EQ(error_of(transfer(driver, "backup", {"relative.jqvbackup"})),
            "请选择一个尚不存在的目标文件或目录");
  EXPECT_EQ(error_of(transfer(driver, "backup", {(home.library() / "x.jqvbackup").string()})),
            "导出和备份目标不能放在应用数据目录内");
  EXPECT_EQ(error_of(transfer(driver, "backup", {(home.base() / "nowhere" / "x").string()})),
            "文件或文件夹不存在（No such file or directory (os error 2)）");
  // The link is added after the target checks, so it cannot be the cause of their errors. One link
  // inside the library is enough to refuse the whole backup.
  fs::create_directory_symlink(home.base(), home.library() / "工作" / "link");
  EXPECT_EQ(error_of(transfer(driver, "backup", {(home.base() / "b.jqvbackup").string()})),
            "不支持符号链接或特殊文件");
  EXPECT_FALSE(fs::exists(home.base() / "b.jqvbackup"));
  // rfind with position 0 returns 0 exactly when the name begins with the prefix, so anything but
  // 0 means no partial file was left.
  for (const auto& entry : fs::directory_iterator(home.base()))  // nor the file it was writing
    EXPECT_NE(entry.path().filename().string().rfind(".jqv-write-", 0), 0u) << entry.path();
}

TEST(BackupRestore, RoundTripAddsOneNotebookAndReidentifiedTrashEntries) {
  TempHome home;
  make_library(home);
  DriverClient driver;
  fs::path out = home.base() / "full.jqvbackup";
  Json backup = transfer(driver, "backup", {out.string()});
  ASSERT_TRUE(backup["ok"].get<bool>()) << backup.dump();
  EXPECT_EQ(backup["value"]["noteCount"], 2);  // the trashed note counts too
  std::string text = read_file(out);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find(".jqv-write-"), std::string::npos);
  // Pins the entry of the empty note: empty data and the digest of zero bytes, not the nulls of a
  // folder.
  EXPECT_NE(
      text.find("\"Notebooks/工作/空.md\",\"data\":\"\",\"sha256\":\"" + sha256_hex("") + "\""),
      std::string::npos);

  // Taken before the restore, because the restored notebook lands inside this same tree.
  auto library_before = snapshot_tree(home.library());
  Json first = transfer(driver, "restore", {out.string()});
  ASSERT_TRUE(first["ok"].get<bool>()) << first.dump();
  std::string name = first["value"]["path"];
  // The name carries the time of the restore, so just its shape can be checked: eight digits, a
  // hyphen, six digits.
  EXPECT_TRUE(std::regex_match(name, std::regex("恢复 \\d{8}-\\d{6}"))) << name;
  // The backup counted 2 with the trashed note; the restore counts the library's note alone.
  EXPECT_EQ(first["value"]["noteCount"], 1);

  // The new notebook holds the backed-up library unchanged, apart from its own appearance file.
  auto restored = snapshot_tree(home.library() / name);
  auto expected = library_before;
  // Drops what the backup skips, such as the .jqv-write-leftover file. erase returns the next
  // position, so the iterator is advanced by hand just when an entry is kept.
  for (auto it = expected.begin(); it != expected.end();)
    it = it->first.rfind(name, 0) == 0 || it->first.find(".jqv-write-") != std::string::npos
             ? expected.erase(it)
             : ++it;
  // The library's root becomes an ordinary notebook, so it gains an appearance file that the
  // original root did not have.
  expected[".notebook.json"] = R"({"icon":"folder","colorHex":null})";
  EXPECT_EQ(restored, expected);

  // The trash entry came back under a new id, its place inside the new notebook.
  std::vector<std::string> ids;
  for (const auto& e : fs::directory_iterator(home.data() / "Trash"))
    ids.push_back(e.path().filename().string());
  ASSERT_EQ(ids.size(), 2u);
  // Folder iteration has no fixed order, so the new entry is the one whose name is not the old id.
  std::string new_id = ids[0] == kTrashId ? ids[1] : ids[0];
  // 10:00 at +08:00 becomes 02:00:00Z, "工作/Old" moves under the restored notebook's name, and
  // `extra` is gone. The id inside the file must match its folder.
  EXPECT_EQ(
      read_file(home.data() / "Trash" / new_id / "meta.json"),
      "{\"id\":\"" + new_id + "\",\"kind\":\"note\",\"originalPath\":\"" + name +
          "/工作/Old\",\"title\":\"Old\",\"trashedAt\":\"2026-12-01T02:00:00Z\",\"createdAt\":null}");
  EXPECT_EQ(read_file(home.data() / "Trash" / new_id / "payload" / "Old.md"), "# Old");

  Json second = transfer(driver, "restore", {out.string()});
  ASSERT_TRUE(second["ok"].get<bool>()) << second.dump();
  std::string second_name = second["value"]["path"];
  // Two restores within one second would share a name, and then the later one gets " 2". If the
  // clock has moved on, the names differ by themselves and there is nothing to check.
  if (second_name.rfind(name, 0) == 0) {  // same second
    EXPECT_EQ(second_name, name + " 2");
  }
  // Staging folders must be gone from the data folder once the restore has succeeded.
  for (const auto& e : fs::directory_iterator(home.data()))
    EXPECT_NE(e.path().filename().string().rfind(".jqv-stage-", 0), 0u);
}

// The restore reads its file in blocks of about a megabyte: entries larger than a block, and ones
// that straddle two, come back byte for byte; a layout that differs only after the last entry goes
// the general way and restores too; a cut-off file restores nothing.
TEST(BackupRestore, EntriesAcrossAndBeyondTheReadBlocksRoundTrip) {
  TempHome home;
  make_library(home);
  fs::remove(home.library() / "工作" / "计划 A" / ".jqv-write-leftover");  // never backed up
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(5);
  // Divided by 3 the sizes leave 2, 1, 2 and 0, so base64 text with one, two and no padding signs
  // is covered. The first grows to 933,336 characters, and the third to 3,466,672, which spans
  // several blocks.
  for (size_t size : {700001u, 1048576u, 2600003u, 3u}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    write_file(
        home.library() / "工作" / "计划 A" / "assets" / ("big-" + std::to_string(size) + ".bin"),
        bytes);
  }
  DriverClient driver;
  fs::path out = home.base() / "big.jqvbackup";
  ASSERT_TRUE(transfer(driver, "backup", {out.string()})["ok"].get<bool>());
  auto library_before = snapshot_tree(home.library() / "工作");
  std::string text = read_file(out);

  Json restored = transfer(driver, "restore", {out.string()});
  ASSERT_TRUE(restored["ok"].get<bool>()) << restored.dump();
  EXPECT_EQ(snapshot_tree(home.library() / restored["value"]["path"].get<std::string>() / "工作"),
            library_before);

  // A final newline is plain white space in JSON, so the document means the same while its bytes
  // no longer match the written layout to the end.
  write_file(out, text + "\n");
  Json trailing = transfer(driver, "restore", {out.string()});
  ASSERT_TRUE(trailing["ok"].get<bool>()) << trailing.dump();
  EXPECT_EQ(snapshot_tree(home.library() / trailing["value"]["path"].get<std::string>() / "工作"),
            library_before);

  // Covers notebooks and trash alike, including what the two successful restores above have added.
  auto data_before = snapshot_tree(home.data());
  // The large files alone take about 5.8 million base64 characters, so the cut falls far before
  // the end but beyond the first block, when reading is already under way.
  write_file(out, text.substr(0, 1600000));
  EXPECT_FALSE(transfer(driver, "restore", {out.string()})["ok"].get<bool>());
  EXPECT_EQ(snapshot_tree(home.data()), data_before);
}

// Entries of a valid backup document, so each case changes one thing.
Json valid_document() {
  // The cases below reach into this list by position: 1 is the note a.md and 4 is the trash
  // entry's meta.json. Add new entries at the end, or those cases will change the wrong one.
  Json entries = Json::array();
  auto folder = [&](const std::string& path) {
    entries.push_back(Json{{"path", path}, {"data", nullptr}, {"sha256", nullptr}});
  };
  // The digest is taken over the raw bytes, not over their base64 text.
  auto file = [&](const std::string& path, const std::string& bytes) {
    entries.push_back(
        Json{{"path", path}, {"data", base64_encode(bytes)}, {"sha256", sha256_hex(bytes)}});
  };
  folder("Notebooks");
  file("Notebooks/a.md", "hello");
  folder("Trash");
  folder(std::string("Trash/") + kTrashId);
  file(
      std::string("Trash/") + kTrashId + "/meta.json",
      std::string("{\"id\":\"") + kTrashId +
          "\",\"kind\":\"note\",\"originalPath\":\"B/N\",\"title\":\"N\",\"trashedAt\":\"2026-01-01T00:00:00Z\"}");
  folder(std::string("Trash/") + kTrashId + "/payload");
  return Json{{"format", "QuorinNoteEditor"}, {"version", 1}, {"entries", entries}};
}

TEST(Restore, RefusesTamperedBackupsAndLeavesEverythingAsItWas) {
  TempHome home;
  make_library(home);
  DriverClient driver;
  const std::string meta_path = std::string("Trash/") + kTrashId + "/meta.json";
  struct Case {
    const char* what;
    std::function<void(Json&)> tamper;
    // Null marks the duplicate-key case, whose fault is put into the text and not into the Json
    // value.
    const char* error;
  };
  const Case cases[] = {
      {"upper-case digest",
       [](Json& d) {
         // The digest still has the right value, so this shows that the comparison is exact about
         // letter case.
         std::string s = d["entries"][1]["sha256"];
         for (auto& c : s) c = static_cast<char>(toupper(c));
         d["entries"][1]["sha256"] = s;
       },
       "备份校验失败，数据未恢复"},
      {"no digest", [](Json& d) { d["entries"][1].erase("sha256"); }, "备份校验失败，数据未恢复"},
      {"missing padding", [](Json& d) { d["entries"][1]["data"] = "aGVsbG8"; }, "备份数据损坏"},
      {"line break in data", [](Json& d) { d["entries"][1]["data"] = "aGVs\nbG8="; },
       "备份数据损坏"},
      {"repeated path", [](Json& d) { d["entries"].push_back(d["entries"][1]); },
       "备份路径无效或重复"},
      {"dot-dot", [](Json& d) { d["entries"][1]["path"] = "Notebooks/../x.md"; },
       "文件包含不安全的相对路径"},
      {"absolute", [](Json& d) { d["entries"][1]["path"] = "/etc/x.md"; },
       "文件包含不安全的相对路径"},
      {"lower-case root", [](Json& d) { d["entries"][1]["path"] = "notebooks/a.md"; },
       "备份路径无效或重复"},
      {"file at a folder's place",
       [](Json& d) {
         // The child comes first and makes "Notebooks/sub" a folder; the next entry then claims
         // that path as a file. The clash must be found in this order too.
         d["entries"].push_back(Json{{"path", "Notebooks/sub/b.md"},
                                     {"data", base64_encode("b")},
                                     {"sha256", sha256_hex("b")}});
         d["entries"].push_back(Json{
             {"path", "Notebooks/sub"}, {"data", base64_encode("s")}, {"sha256", sha256_hex("s")}});
       },
       "备份中的文件路径冲突"},
      {"version 2", [](Json& d) { d["version"] = 2; }, "不支持的备份格式"},
      {"format case", [](Json& d) { d["format"] = "quorinNoteEditor"; }, "不支持的备份格式"},
      {"no Trash",
       [](Json& d) {
         // Keeps the "Notebooks" folder and its note, so the missing trash root is the sole fault.
         Json kept = Json::array();
         kept.push_back(d["entries"][0]);
         kept.push_back(d["entries"][1]);
         d["entries"] = kept;
       },
       "备份缺少笔记库或回收站"},
      {"kind Note",
       [&](Json& d) {
         std::string meta = std::string(
             "{\"id\":\"x\",\"kind\":\"Note\",\"originalPath\":\"B/N\",\"title\":\"N\",\"trashedAt\":\"2026-01-01T00:00:00Z\"}");
         // The digest is renewed along with the data; otherwise the checksum would refuse the
         // document before its meta.json was looked at.
         d["entries"][4]["data"] = base64_encode(meta);
         d["entries"][4]["sha256"] = sha256_hex(meta);
       },
       "回收站备份损坏"},
      {"50,001 entries",
       [](Json& d) {
         // With the six entries of valid_document this makes 50,006. The expected message is the
         // one for an unsupported format, not one about the entries.
         for (int i = 0; i < 50000; ++i)
           d["entries"].push_back(Json{{"path", "Notebooks/f" + std::to_string(i)}});
       },
       "不支持的备份格式"},
      {"duplicate key", [](Json&) {}, nullptr},
  };
  // Despite its name, this holds the whole data folder, so a change in the trash would show as
  // well.
  auto library_before = snapshot_tree(home.data());
  for (const auto& c : cases) {
    // A fresh document for each case keeps the faults from adding up.
    Json document = valid_document();
    c.tamper(document);
    std::string text = to_compact_json(document);
    // A Json object holds one value per key, so the repeated key goes into the text, right after
    // the opening brace.
    if (!c.error) text.insert(1, "\"version\":1,");  // a key given twice
    fs::path file = home.base() / "tampered.jqvbackup";
    write_file(file, text);
    std::string error = error_of(transfer(driver, "restore", {file.string()}));
    // For the repeated key the start of the message is compared, which leaves the column open.
    if (c.error)
      EXPECT_EQ(error, c.error) << c.what;
    else
      EXPECT_EQ(error.rfind("duplicate key `version` at line 1 column", 0), 0u) << error;
    EXPECT_EQ(snapshot_tree(home.data()), library_before) << c.what;
  }
  // The untampered document restores.
  write_file(home.base() / "good.jqvbackup", to_compact_json(valid_document()));
  // Shows that the base document is acceptable, so the refusals above come from the tampering and
  // not from valid_document itself.
  EXPECT_TRUE(
      transfer(driver, "restore", {(home.base() / "good.jqvbackup").string()})["ok"].get<bool>());
}

// What a restore would write but the trash could not read back, or a document with more after
// it, restores nothing.
TEST(Restore, RefusesTrashTimesBeyondYear9999AndTextAfterANulByte) {
  TempHome home;
  make_library(home);
  DriverClient driver;
  auto library_before = snapshot_tree(home.data());
  Json late = valid_document();
  // 23:59:59 at offset -23:59 is 23:58:59 UTC on the following day, which is in year 10000. The
  // local year has four digits, so the excess appears only after conversion to UTC.
  std::string meta =
      std::string("{\"id\":\"x\",\"kind\":\"note\",\"originalPath\":\"B/N\",\"title\":\"N\",") +
      "\"trashedAt\":\"9999-12-31T23:59:59-23:59\"}";
  late["entries"][4]["data"] = base64_encode(meta);
  late["entries"][4]["sha256"] = sha256_hex(meta);
  fs::path file = home.base() / "late.jqvbackup";
  write_file(file, to_compact_json(late));
  EXPECT_EQ(error_of(transfer(driver, "restore", {file.string()}))
                .rfind("invalid value: string \"9999-12-31T23:59:59-23:59\"", 0),
            0u);
  // The explicit length keeps the NUL, which a plain literal would lose. A reader that stopped at
  // the NUL would take the valid document before it and miss the rest.
  write_file(file, to_compact_json(valid_document()) + std::string("\0", 1) + "anything");
  EXPECT_FALSE(transfer(driver, "restore", {file.string()})["ok"].get<bool>());
  EXPECT_EQ(snapshot_tree(home.data()), library_before);
}

// Shape faults are placed like syntax faults, whichever reader meets them first.
TEST(Restore, ShapeErrorsCarryTheirLineAndColumn) {
  TempHome home;
  make_library(home);
  DriverClient driver;
  // Columns count from 1 within the line and name the last character read. The string "1" ends at
  // column 42. 4294967296 is 2^32, one more than a u32 can hold, and ends at 49. For the map in
  // place of the list it is 51, the colon before the brace.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"format\":\"QuorinNoteEditor\",\n\"version\":1}",
       "missing field `entries` at line 2 column 11"},
      {"{\"format\":\"QuorinNoteEditor\",\"version\":1,\"entries\":[\n  [\"Notebooks\",null]\n]}",
       "invalid length 2, expected struct Entry with 3 elements at line 2 column 19"},
      {R"({"format":"QuorinNoteEditor","version":"1","entries":[]})",
       "invalid type: string \"1\", expected u32 at line 1 column 42"},
      {R"({"format":"QuorinNoteEditor","version":4294967296,"entries":[]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 49"},
      {R"({"format":"QuorinNoteEditor","version":1,"entries":{}})",
       "invalid type: map, expected a sequence at line 1 column 51"},
      // Begins in the layout our backups have, so the fixed-layout reader sees it first.
      {R"({"format":"QuorinNoteEditor","version":1,"entries":[{"path":"Notebooks","data":5,"sha256":null}]})",
       "invalid type: integer `5`, expected a string at line 1 column 80"},
  };
  auto library_before = snapshot_tree(home.data());
  for (const auto& [text, error] : cases) {
    fs::path file = home.base() / "shape.jqvbackup";
    write_file(file, text);
    EXPECT_EQ(error_of(transfer(driver, "restore", {file.string()})), error) << text;
  }
  // One check after the loop is enough, since anything a case had left behind would still be
  // there.
  EXPECT_EQ(snapshot_tree(home.data()), library_before);
}

TEST(Restore, RefusesFoldersLinksAndTooLargeFiles) {
  TempHome home;
  make_library(home);
  DriverClient driver;
  // A folder in place of the file gets the same message as a file that is too large.
  EXPECT_EQ(error_of(transfer(driver, "restore", {home.base().string()})), "备份文件无效或过大");
  write_file(home.base() / "real.jqvbackup", to_compact_json(valid_document()));
  // The link leads to a valid backup, so the link itself is the reason for the refusal.
  fs::create_symlink(home.base() / "real.jqvbackup", home.base() / "link.jqvbackup");
  EXPECT_EQ(error_of(transfer(driver, "restore", {(home.base() / "link.jqvbackup").string()})),
            "不支持符号链接或特殊文件");
  {
    std::ofstream big(home.base() / "big.jqvbackup", std::ios::binary);
    // Seeking to 536,870,912 and writing one byte makes the file one byte longer than 512 MiB. On
    // file systems with sparse files the gap takes almost no disk space.
    big.seekp(536870912);
    big.put(' ');
  }
  EXPECT_EQ(error_of(transfer(driver, "restore", {(home.base() / "big.jqvbackup").string()})),
            "备份文件无效或过大");
}

TEST(TransferLibrary, ChecksPathsThenTheOperation) {
  TempHome home;
  DriverClient driver;
  // Both the path list and the operation are wrong here; the message about the paths shows that
  // they are checked first.
  EXPECT_EQ(error_of(transfer(driver, "frobnicate", {})), "未选择文件或目录");
  EXPECT_EQ(error_of(transfer(driver, "frobnicate", {"/x"})), "不支持的文件操作");
  // Operation names are matched by letter case, so the capital E makes this one unknown.
  EXPECT_EQ(error_of(transfer(driver, "Export-note", {"/x", "a/b"})), "不支持的文件操作");
  EXPECT_EQ(error_of(transfer(driver, "export-note", {"/x"})), "未选择笔记");
  EXPECT_EQ(error_of(transfer(driver, "import", {"/x"})), "请先打开要导入到的笔记本");
  // Calls the driver directly because transfer sends a null target; an empty target has to be
  // refused just like null.
  EXPECT_EQ(error_of(driver.call(
                "transfer_library",
                Json{{"operation", "import"}, {"paths", {"/x"}}, {"targetNotebookPath", ""}})),
            "请先打开要导入到的笔记本");
}

}  // namespace
}  // namespace quorin
