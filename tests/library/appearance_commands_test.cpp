// The appearance commands through the command driver.
#include <gtest/gtest.h>

#include "library/side_files.h"
#include "support/library_fixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Adds nothing to the shared fixture; the name only groups the tests below.
class Appearance : public test::LibraryFixture {};

TEST_F(Appearance, TrimsTheIconAndColourAndKeepsTheFieldItDoesNotSet) {
  fs::create_directories(lib("Book"));
  ok("set_notebook_color", {{"path", "Book"}, {"colorHex", "  #FFaa00\u3000"}});
  // The exact text is compared, so key order, indentation and the missing final newline are all
  // fixed. The folder had no file yet, so the icon takes its default.
  EXPECT_EQ(read_file(lib("Book/.notebook.json")),
            "{\n  \"icon\": \"folder.fill\",\n  \"colorHex\": \"#FFaa00\"\n}");
  ok("set_notebook_icon", {{"path", "Book"}, {"icon", "\tstar "}});
  EXPECT_EQ(read_notebook_meta(lib("Book")), (NotebookMeta{"star", "#FFaa00"}));
  // This command sets both fields at once: a colour left out is cleared, whereas set_notebook_icon
  // above kept "#FFaa00".
  ok("set_notebook_appearance", {{"path", "Book"}, {"icon", "data:image/png;base64,AAAA"}});
  EXPECT_EQ(read_notebook_meta(lib("Book")),
            (NotebookMeta{"data:image/png;base64,AAAA", std::nullopt}));

  // Blank, empty and null all clear the colour. Each round sets "red" first, so a command that did
  // nothing would be noticed.
  for (const Json& colour : {Json("  "), Json(""), Json(nullptr)}) {
    ok("set_notebook_color", {{"path", "Book"}, {"colorHex", "red"}});
    EXPECT_EQ(read_notebook_meta(lib("Book")).color_hex, "red");
    ok("set_notebook_color", {{"path", "Book"}, {"colorHex", colour}});
    EXPECT_EQ(read_notebook_meta(lib("Book")).color_hex, std::nullopt) << colour;
  }
}

TEST_F(Appearance, NoteCommandsCompleteTheNoteFolderAndReplaceAnInvalidFile) {
  note("Book/N", "# N\n");
  ok("set_note_icon", {{"path", "Book/N"}, {"icon", " pin "}});
  EXPECT_EQ(test::folder_names(lib("Book/N")),
            (std::vector<std::string>{".note.json", "N.md", "assets", "versions"}));
  EXPECT_EQ(read_note_meta(lib("Book/N")), (NoteMeta{"pin", std::nullopt}));

  // The earlier "pin" is lost with the unreadable text, so the icon falls back to the note
  // default, "document".
  write_file(lib("Book/N/.note.json"), "{not json");
  ok("set_note_color", {{"path", "Book/N"}, {"colorHex", " #123 "}});
  EXPECT_EQ(read_file(lib("Book/N/.note.json")),
            "{\n  \"icon\": \"document\",\n  \"colorHex\": \"#123\"\n}");
  // Valid JSON that is not an object is replaced in the same way.
  write_file(lib("Book/.notebook.json"), "[1]");
  ok("set_notebook_icon", {{"path", "Book"}, {"icon", "x"}});
  EXPECT_EQ(read_notebook_meta(lib("Book")), (NotebookMeta{"x", std::nullopt}));

  ok("set_note_appearance", {{"path", "Book/N"}, {"icon", "a"}, {"colorHex", "b"}});
  EXPECT_EQ(read_note_meta(lib("Book/N")), (NoteMeta{"a", "b"}));
}

TEST_F(Appearance, RefusesBlankIconsAndTheWrongKindOfItem) {
  note("Book/N", "# N\n");
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // The first two cases pair a blank icon with a bad path and expect the icon error, so the icon
  // is checked before the path.
  const Case cases[] = {
      {"set_note_icon", {{"path", "Missing/X"}, {"icon", " \u3000"}}, "图标不能为空"},
      {"set_notebook_appearance", {{"path", ""}, {"icon", ""}}, "图标不能为空"},
      {"set_notebook_icon", {{"path", ""}, {"icon", "x"}}, "无效的笔记库相对路径"},
      {"set_notebook_icon", {{"path", "Book/N"}, {"icon", "x"}}, "笔记本不存在"},
      {"set_notebook_color", {{"path", "Missing"}}, "笔记本不存在"},
      {"set_notebook_appearance", {{"path", "Book/N"}, {"icon", "x"}}, "笔记本不存在"},
      {"set_note_icon", {{"path", "Book"}, {"icon", "x"}}, "笔记不存在"},
      {"set_note_color", {{"path", "Book/Missing"}, {"colorHex", "x"}}, "笔记不存在"},
      {"set_note_appearance", {{"path", "Book"}, {"icon", "x"}}, "笔记不存在"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fails(c.command, c.args), c.error) << c.command << " " << c.args.dump();
  // No refused command may leave a trace: Book gains no .notebook.json, and the note folder is not
  // completed with .note.json, assets or versions.
  EXPECT_EQ(test::folder_names(lib("Book")), std::vector<std::string>{"N"});
  EXPECT_EQ(test::folder_names(lib("Book/N")), std::vector<std::string>{"N.md"});
}

}  // namespace
}  // namespace quorin
