// Markdown import and note export through the command driver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/driver_client.h"
#include "support/temp_home.h"
#include "support/tree_snapshot.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::error_of;
using test::folder_names;
using test::read_file;
using test::snapshot_tree;
using test::TempHome;
using test::write_file;

// Returns the driver's raw answer for success and refusal alike, so a caller checks "ok" or passes
// the answer to error_of. One call can carry several picked files or folders, and target is a path
// relative to the library root.
Json import(DriverClient& driver, const std::vector<std::string>& paths,
            const std::string& target) {
  return driver.call(
      "transfer_library",
      Json{{"operation", "import"}, {"paths", paths}, {"targetNotebookPath", target}});
}

// The two entries of "paths" are positional: the destination on disk comes first, then the note's
// path inside the library. Swapping them would still compile, since both are strings.
Json export_note(DriverClient& driver, const std::string& destination, const std::string& note) {
  return driver.call("transfer_library", Json{{"operation", "export-note"},
                                              {"paths", {destination, note}},
                                              {"targetNotebookPath", nullptr}});
}

// An empty library with one notebook "N" (a library check will not seed samples over it).
void make_notebook(const TempHome& home) {
  fs::create_directories(home.library() / "N");
  fs::create_directories(home.data() / "Trash");
}

// Six notes are expected: a, sub/b, x, x/y and the two named p. The text file and everything under
// the dot folder are left out, and the picked folder adds no level of its own, so its contents
// land directly in N.
TEST(Import, AFolderBecomesNotesAndSubNotebooks) {
  TempHome home;
  make_notebook(home);
  fs::path picked = home.base() / "picked";
  write_file(picked / "a.md", "# a\n\n![logo](img/logo.png)\n");
  write_file(picked / "img" / "logo.png", "PNGDATA");
  write_file(picked / "sub" / "b.md", "b");
  write_file(picked / "sub" / "c.txt", "not markdown");
  write_file(picked / ".hidden" / "d.md", "hidden");
  // The note x.md and the folder x want the same name in N. The folder keeps "x" and the note is
  // numbered "x 2".
  write_file(picked / "x.md", "x note");
  write_file(picked / "x" / "y.MARKDOWN", "y");
  // Both files have the stem "p". In name order ".markdown" comes before ".md" because 'a' sorts
  // before 'd', so this one takes "p" and the other becomes "p 2".
  write_file(picked / "p.markdown", "from markdown");
  write_file(picked / "p.md", "from md");
  DriverClient driver;
  Json answer = import(driver, {picked.string()}, "N");
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  // The whole object is compared, so an additional key such as a missing image report would fail
  // here.
  EXPECT_EQ(answer["value"], (Json{{"path", "N"}, {"noteCount", 6}}));

  fs::path n = home.library() / "N";
  // The full listing also shows that img and .hidden did not turn into notebooks.
  EXPECT_EQ(folder_names(n), (std::vector<std::string>{"a", "p", "p 2", "sub", "x", "x 2"}));
  EXPECT_EQ(read_file(n / "p" / "p.md"), "from markdown");
  EXPECT_EQ(read_file(n / "p 2" / "p 2.md"), "from md");
  EXPECT_EQ(read_file(n / "x 2" / "x 2.md"), "x note");
  EXPECT_EQ(read_file(n / "x" / "y" / "y.md"), "y");
  // An exact match again: a notebook created by the import holds its notes and no .notebook.json.
  EXPECT_EQ(folder_names(n / "sub"), std::vector<std::string>{"b"});
  EXPECT_EQ(read_file(n / "a" / ".note.json"), R"({"icon":"document","colorHex":null})");
  EXPECT_TRUE(fs::is_directory(n / "a" / "versions"));
  // The name given to a stored image is not fixed by this test. It is read back from the folder
  // and then used to build the link expected in the note's text.
  auto assets = folder_names(n / "a" / "assets");
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(read_file(n / "a" / "assets" / assets[0]), "PNGDATA");
  EXPECT_EQ(read_file(n / "a" / "a.md"), "# a\n\n![logo](assets/" + assets[0] + ")\n");
  EXPECT_FALSE(fs::exists(n / ".order.json"));
  // rfind with position 0 can match only at the start, so it returns 0 exactly when the name
  // begins with the staging prefix. No staging folder may remain after a successful import.
  for (const auto& name : folder_names(home.data()))
    EXPECT_NE(name.rfind(".jqv-stage-", 0), 0u) << name;
}

// Name clashes are settled by kind: a folder meeting a notebook merges into it, while a note
// meeting a note, or a folder meeting a note, gets a number.
TEST(Import, MergesIntoExistingNotebooksAndNumbersCollidingNotes) {
  TempHome home;
  make_notebook(home);
  fs::path n = home.library() / "N";
  write_file(n / "Work" / ".notebook.json", R"({"icon":"star","colorHex":null})");
  write_file(n / "Work" / "Plan" / "Plan.md", "old plan");
  // A folder holding a Markdown file of its own name is a note, so N/Plan cannot take in the
  // picked folder Plan.
  write_file(n / "Plan" / "Plan.md", "a note named like the folder below");
  fs::path picked = home.base() / "picked";
  write_file(picked / "Work" / "Plan.md", "new plan");
  write_file(picked / "Plan" / "z.md", "z");
  DriverClient driver;
  Json answer = import(driver, {picked.string()}, "N");
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  EXPECT_EQ(folder_names(n / "Work"),
            (std::vector<std::string>{".notebook.json", "Plan", "Plan 2"}));
  // The number goes into both the folder name and the file name, which must stay equal for the
  // folder to be a note.
  EXPECT_EQ(read_file(n / "Work" / "Plan 2" / "Plan 2.md"), "new plan");
  // Merging leaves the existing notebook's settings byte for byte as they were.
  EXPECT_EQ(read_file(n / "Work" / ".notebook.json"), R"({"icon":"star","colorHex":null})");
  EXPECT_EQ(folder_names(n / "Plan 2"), std::vector<std::string>{"z"});  // a folder meeting a note
}

// A file whose name begins with "." becomes a visible note without the dots, numbered as usual.
TEST(Import, LeadingDotsAreDroppedFromTheNoteName) {
  TempHome home;
  make_notebook(home);
  fs::path picked = home.base() / "dots";
  write_file(picked / ".hidden.md", "# one\nneedle\n");
  // "..hidden.md" sorts before ".hidden.md" because '.' precedes 'h'. It therefore takes "hidden"
  // although it is passed second, and the other file becomes "hidden 2".
  write_file(picked / "..hidden.md", "# two\n");
  DriverClient driver;
  Json answer =
      import(driver, {(picked / ".hidden.md").string(), (picked / "..hidden.md").string()}, "N");
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  Json tree = driver.call("list_notebooks")["value"];
  ASSERT_EQ(tree[0]["notes"].size(), 2u) << tree.dump();
  EXPECT_EQ(tree[0]["notes"][0]["id"], "N/hidden");
  EXPECT_EQ(tree[0]["notes"][1]["id"], "N/hidden 2");
  EXPECT_EQ(driver.call("read_note", {{"path", "N/hidden 2"}})["value"],
            "# one\nneedle\n");  // files in name order
  EXPECT_EQ(driver.call("read_note", {{"path", "N/hidden"}})["value"], "# two\n");
  EXPECT_EQ(driver.call("search_notes", {{"query", "needle"}})["value"][0]["path"], "N/hidden 2");
}

// Years of notes are not stopped by a few dead image links: every note comes in, a link to
// nothing stays as written, and the answer names the first few with the count.
TEST(Import, ADeadImageLinkIsKeptAsWrittenAndReported) {
  TempHome home;
  make_notebook(home);
  fs::path picked = home.base() / "picked";
  write_file(picked / "img" / "sun.png", "SUN");
  write_file(picked / "a.md", "![moon](moon.jpg) ![sun](img/sun.png)\n");
  // Seen from sub, this link leads to picked/gone, which is still inside the picked folder. It
  // counts as missing and does not trigger the refusal for images outside the selection.
  for (int i = 0; i < 6; ++i)
    write_file(picked / "sub" / ("n" + std::to_string(i) + ".md"), "![m](../gone/moon.jpg)\n");
  write_file(picked / "z.md", "plain\n");
  DriverClient driver;
  Json answer = import(driver, {picked.string()}, "N");
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  const Json& value = answer["value"];
  // Eight notes are a, n0 to n5 and z. Seven dead links are the moon in a.md plus one in each of
  // the six files under sub.
  EXPECT_EQ(value["noteCount"], 8);
  EXPECT_EQ(value["missingImageCount"], 7);
  // The list stops at five entries while the count covers all seven. Files are named relative to
  // the picked folder, in import order, and images exactly as the link spells them.
  EXPECT_EQ(value["missingImages"], (Json{{{"file", "a.md"}, {"image", "moon.jpg"}},
                                          {{"file", "sub/n0.md"}, {"image", "../gone/moon.jpg"}},
                                          {{"file", "sub/n1.md"}, {"image", "../gone/moon.jpg"}},
                                          {{"file", "sub/n2.md"}, {"image", "../gone/moon.jpg"}},
                                          {{"file", "sub/n3.md"}, {"image", "../gone/moon.jpg"}}}));
  fs::path n = home.library() / "N";
  auto assets = folder_names(n / "a" / "assets");
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(read_file(n / "a" / "a.md"), "![moon](moon.jpg) ![sun](assets/" + assets[0] + ")\n");
  // n5 is beyond the five reported entries, yet it is imported with its link unchanged.
  EXPECT_EQ(read_file(n / "sub" / "n5" / "n5.md"), "![m](../gone/moon.jpg)\n");
  // Without dead links the answer is the plain one.
  Json plain = import(driver, {(picked / "z.md").string()}, "N");
  EXPECT_EQ(plain["value"], (Json{{"path", "N"}, {"noteCount", 1}}));
}

// The cases share one library and one snapshot, compared at the end, so a refusal that left
// anything behind in the data folder would fail the last check.
TEST(Import, RefusesWithoutChangingTheLibrary) {
  TempHome home;
  make_notebook(home);
  write_file(home.library() / "N" / "Note" / "Note.md", "a note");
  fs::path picked = home.base() / "picked";
  write_file(picked / "a.md", "![x](../outside.png)");
  // The image really exists, so the refusal comes from its place outside the picked folder and not
  // from a dead link.
  write_file(home.base() / "outside.png", "PNG");
  write_file(home.base() / "only.txt", "text");
  // The byte 0xFF cannot occur in valid UTF-8.
  write_file(home.base() / "bad.md", "\xff");
  // A link anywhere in a picked folder, to a file or to a folder, refuses the whole import.
  write_file(home.base() / "linked" / "to-file" / "ok.md", "ok");
  // The link points at a file that would fail the UTF-8 check, so the expected message also shows
  // that the link itself is what gets refused.
  fs::create_symlink(home.base() / "bad.md", home.base() / "linked" / "to-file" / "l.md");
  write_file(home.base() / "linked" / "to-folder" / "ok.md", "ok");
  fs::create_directory_symlink(picked, home.base() / "linked" / "to-folder" / "sub");
  DriverClient driver;
  auto before = snapshot_tree(home.data());
  for (const char* folder : {"to-file", "to-folder"})
    EXPECT_EQ(error_of(import(driver, {(home.base() / "linked" / folder).string()}, "N")),
              "不支持符号链接或特殊文件")
        << folder;
  EXPECT_EQ(error_of(import(driver, {picked.string()}, "N")),
            std::string("图片超出所选目录：../outside.png"));
  EXPECT_EQ(error_of(import(driver, {(home.base() / "only.txt").string()}, "N")),
            "所选内容中没有 Markdown 文件");
  EXPECT_EQ(error_of(import(driver, {(home.base() / "bad.md").string()}, "N")),
            "文件不是有效的 UTF-8 文本");
  // a.md would be refused for its image too. Getting the target's error shows that the target is
  // checked before the note's content, and the missing notebook below relies on the same order.
  EXPECT_EQ(error_of(import(driver, {(picked / "a.md").string()}, "N/Note")),
            "请选择笔记本，不能导入到笔记内部");
  EXPECT_EQ(error_of(import(driver, {(picked / "a.md").string()}, "Missing")),
            "文件或文件夹不存在（No such file or directory (os error 2)）");
  // A pipe named like a Markdown file is refused at once, not waited on for a writer.
  fs::create_directories(home.base() / "piped");
  // Opening a pipe for reading normally blocks until a writer appears, so an import that did so
  // would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo((home.base() / "piped" / "p.md").c_str(), 0644), 0);
  EXPECT_EQ(error_of(import(driver, {(home.base() / "piped").string()}, "N")),
            "此文件系统不支持该操作（Operation not supported (os error 95)）");
  EXPECT_EQ(snapshot_tree(home.data()), before);
}

TEST(Import, AcceptsTenThousandFilesAndRefusesOneMore) {
  TempHome home;
  make_notebook(home);
  fs::path picked = home.base() / "many";
  fs::create_directories(picked);
  // Empty files count as notes, which keeps this large set cheap to create. The names run from n0
  // to n10000, one more than the limit.
  for (int i = 0; i < 10001; ++i) write_file(picked / ("n" + std::to_string(i) + ".md"), "");
  DriverClient driver;
  auto before = snapshot_tree(home.library());
  EXPECT_EQ(error_of(import(driver, {picked.string()}, "N")), "单次最多导入 10000 篇笔记");
  EXPECT_EQ(snapshot_tree(home.library()), before);
  fs::remove(picked / "n0.md");
  Json answer = import(driver, {picked.string()}, "N");
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  EXPECT_EQ(answer["value"]["noteCount"], 10000);
}

// Large imports build their notes on several threads: names still follow the files' order, and
// of several faults the first file's is reported, the byte limit counted in that order too.
TEST(Import, ManyFilesKeepTheirNamesAndTheFirstFaultInFileOrder) {
  TempHome home;
  make_notebook(home);
  fs::path picked = home.base() / "many";
  for (int i = 0; i < 300; ++i) {
    // Starting at 1000 gives every number four digits, so name order and numeric order agree.
    std::string stem = "n" + std::to_string(1000 + i);
    write_file(picked / (stem + ".md"), "# " + stem + "\n");
    if (i % 7 == 0) write_file(picked / (stem + ".markdown"), "second " + stem);
  }
  DriverClient driver;
  Json answer = import(driver, {picked.string()}, "N");
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  // 300 ".md" files plus 43 ".markdown" files, one for each multiple of 7 from 0 to 294.
  EXPECT_EQ(answer["value"]["noteCount"], 343);
  fs::path n = home.library() / "N";
  EXPECT_EQ(read_file(n / "n1007" / "n1007.md"), "second n1007");  // ".markdown" sorts first
  EXPECT_EQ(read_file(n / "n1007 2" / "n1007 2.md"), "# n1007\n");
  EXPECT_EQ(read_file(n / "n1299" / "n1299.md"), "# n1299\n");

  // Seeking to the last byte and writing only that gives the file its full size without writing
  // the rest. The gap reads as zero bytes, which are valid UTF-8, so such a file can fail only on
  // size.
  auto sparse = [](const fs::path& file, std::streamoff size) {
    std::ofstream out(file, std::ios::binary);
    out.seekp(size - 1);
    out.put('\n');
  };
  fs::path faults = home.base() / "faults";
  for (int i = 0; i < 300; ++i) write_file(faults / ("f" + std::to_string(1000 + i) + ".md"), "x");
  write_file(faults / "f1100.md", "\xff");
  // Each big file alone is under the limit. In file order the total reaches 200 MB here and 300 MB
  // at f1250, which is where the limit is crossed.
  sparse(faults / "f1200.md", 200 << 20);  // with f1250 past 256 MB
  sparse(faults / "f1250.md", 100 << 20);
  write_file(faults / "f1290.md", "\xfe");
  auto before = snapshot_tree(home.data());
  // Each removal uncovers the next fault: first the bad byte in f1100, then the size limit crossed
  // at f1250, and once f1200 is gone and about 100 MB remain, the bad byte in f1290.
  EXPECT_EQ(error_of(import(driver, {faults.string()}, "N")), "文件不是有效的 UTF-8 文本");
  fs::remove(faults / "f1100.md");
  EXPECT_EQ(error_of(import(driver, {faults.string()}, "N")), "导入内容超过 256 MB");
  fs::remove(faults / "f1200.md");
  EXPECT_EQ(error_of(import(driver, {faults.string()}, "N")), "文件不是有效的 UTF-8 文本");
  EXPECT_EQ(snapshot_tree(home.data()), before);
}

TEST(Export, CopiesOnlyTheMarkdownFileAndAssets) {
  TempHome home;
  make_notebook(home);
  fs::path note = home.library() / "N" / "计划";
  write_file(note / "计划.md", "# 计划");
  write_file(note / ".note.json", "{}");
  write_file(note / "assets" / "a.png", "PNG");
  write_file(note / "versions" / "v-1.md", "old");
  write_file(note / "other.txt", "not exported");
  DriverClient driver;
  fs::path out = home.base() / "exported";
  Json answer = export_note(driver, out.string(), "N/计划");
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  EXPECT_EQ(answer["value"], (Json{{"path", out.string()}, {"noteCount", 1}}));
  auto exported = snapshot_tree(out);
  // The exact match proves that the settings file, the old versions and the stray text file stay
  // behind. A folder appears in the snapshot with "/" as its content.
  EXPECT_EQ(exported,
            (test::TreeSnapshot{{"assets", "/"}, {"assets/a.png", "PNG"}, {"计划.md", "# 计划"}}));

  // Depends on the export above having created this destination: an existing target is refused,
  // not overwritten.
  EXPECT_EQ(error_of(export_note(driver, out.string(), "N/计划")),
            "请选择一个尚不存在的目标文件或目录");
  EXPECT_EQ(error_of(export_note(driver, "relative", "N/计划")),
            "请选择一个尚不存在的目标文件或目录");
  EXPECT_EQ(error_of(export_note(driver, (home.data() / "x").string(), "N/计划")),
            "导出和备份目标不能放在应用数据目录内");
  // N is a notebook and has no N.md, so there is no note to export. This case and the next use
  // fresh destinations, so the check on existing targets cannot be what refuses them.
  EXPECT_EQ(error_of(export_note(driver, (home.base() / "e2").string(), "N")),
            "文件或文件夹不存在（No such file or directory (os error 2)）");
  EXPECT_EQ(error_of(export_note(driver, (home.base() / "e3").string(), "N/../x")),
            "文件包含不安全的相对路径");
  // Looks beside the destination, where neither the successful export nor the refused ones may
  // leave a temporary folder.
  for (const auto& name : folder_names(home.base()))
    EXPECT_NE(name.rfind(".jqv-export-", 0), 0u) << name;
}

}  // namespace
}  // namespace quorin
