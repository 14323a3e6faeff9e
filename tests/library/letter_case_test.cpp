// Whether a name is taken is the file system's answer. This one (ext4) tells letter case apart,
// so a name that differs from a taken one only in case is free for every command that picks or
// checks a name; the same name exactly is still taken.
#include <gtest/gtest.h>

#include "support/library_fixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::read_file;
using test::write_file;
using List = std::vector<std::string>;

class LetterCase : public test::LibraryFixture {};

TEST_F(LetterCase, ANameDifferingOnlyInCaseIsFree) {
  note("W/b1", "# b1\n");
  note("W/Plan", "# Plan\n");
  note("W/N", "# N\n");
  note("A/readme", "# readme\n");
  note("B/README", "# README\n");
  fs::create_directories(lib("Icons"));
  fs::create_directories(lib("X/sub"));
  fs::create_directories(lib("SUB"));
  fs::path image = home_.base() / "x.png";
  write_file(image, std::string("\x89PNG\r\n\x1a\n", 8));
  write_file(lib("W/N/assets/X.png"), "another image");

  struct Case {
    const char* command;
    Json args;
    Json expected;  // the value, or for a PathChange its "to"
  };
  const Case cases[] = {
      {"rename_note", {{"path", "W/b1"}, {"newTitle", "B1"}}, "W/B1"},
      {"rename_notebook", {{"path", "Icons"}, {"newName", "ICONS"}}, "ICONS"},
      {"create_note", {{"notebookPath", "W"}, {"title", "plan"}}, "W/plan"},
      {"create_notebook", {{"preferredName", "icons"}}, "icons"},
      {"copy_note_draft", {{"path", "W/N"}, {"title", "n"}, {"content", "# n\n"}}, "W/n"},
      {"move_note", {{"path", "A/readme"}, {"toNotebookPath", "B"}}, "B/readme"},
      {"move_notebook", {{"path", "X/sub"}}, "sub"},
      {"store_note_asset", {{"notePath", "W/N"}, {"sourcePath", image.string()}}, "assets/x.png"},
  };
  for (const Case& c : cases) {
    Json value = ok(c.command, c.args);
    EXPECT_EQ(value.is_object() ? value["to"] : value, c.expected) << c.command;
  }
  EXPECT_EQ(read_file(lib("W/B1/B1.md")), "# B1\n");
  EXPECT_EQ(folder_names(lib("B")), (List{".order.json", "README", "readme"}));
  EXPECT_EQ(folder_names(lib("W/N/assets")), (List{"X.png", "x.png"}));
  EXPECT_EQ(read_file(lib("W/N/assets/X.png")), "another image");

  // The same name exactly is taken.
  EXPECT_EQ(fails("rename_note", {{"path", "W/B1"}, {"newTitle", "Plan"}}),
            "同一笔记本下已存在同名笔记");
  EXPECT_EQ(fails("rename_notebook", {{"path", "ICONS"}, {"newName", "icons"}}),
            "同一级别下已存在同名笔记本");
  EXPECT_EQ(ok("create_note", {{"notebookPath", "W"}, {"title", "plan"}}), "W/plan 2");
}

TEST_F(LetterCase, ImportAndRestoreFromTheTrash) {
  fs::path picked = home_.base() / "picked";
  write_file(picked / "CONTRIBUTING.md", "# upper\n");
  write_file(picked / "contributing" / "guide.md", "# guide\n");
  write_file(lib("N/.notebook.json"), R"({"icon":"folder","colorHex":null})");
  note("N/contributing/guide", "# already there\n");
  Json answer =
      ok("transfer_library",
         {{"operation", "import"}, {"paths", {picked.string()}}, {"targetNotebookPath", "N"}});
  EXPECT_EQ(answer["noteCount"], 2);
  EXPECT_EQ(folder_names(lib("N")), (List{".notebook.json", "CONTRIBUTING", "contributing"}));
  EXPECT_EQ(read_file(lib("N/CONTRIBUTING/CONTRIBUTING.md")), "# upper\n");
  // Merged into the notebook of that very name, where the note's own name is taken.
  EXPECT_EQ(folder_names(lib("N/contributing")), (List{"guide", "guide 2"}));

  note("Book/A", "# A\n");
  ok("move_note_to_trash", {{"path", "Book/A"}});
  note("Book/a", "# a\n");
  ok("restore_trash_item", {{"id", ok("list_trash")[0]["id"]}});
  EXPECT_EQ(read_file(lib("Book/A/A.md")), "# A\n");
  EXPECT_EQ(read_file(lib("Book/a/a.md")), "# a\n");
}

}  // namespace
}  // namespace quorin
