/*
 * Checks the small JSON files kept beside notes and notebooks, which hold the sort order, icon and
 * colour. Readers never report a fault: a missing or damaged file yields the defaults, so a test
 * compares whole records to see whether something was kept. Writers return a status and produce an
 * exact text. The remaining tests cover the list edits used on an order and the step that
 * completes a note's folder. Files are written straight into the temporary home, so damaged forms
 * can be tried that the writers would not produce.
 */
#include "library/side_files.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::read_file;
using test::TempHome;
using test::write_file;

// One fault discards the whole record, not just the bad part: with " x" after a valid object, the
// readable "a" is lost as well. A byte order mark, a repeated key and a one-element array count as
// faults too. The first check runs before any file exists.
TEST(OrderFileReader, FallsBackToEmptyListsOnAnyFault) {
  TempHome home;
  const char* damaged[] = {
      "",
      "null",
      "{\"notebooks\":[\"a\"]}",
      "{\"notebooks\":[],\"notes\":null}",
      "{\"notebooks\":[1],\"notes\":[]}",
      "\xEF\xBB\xBF{\"notebooks\":[\"a\"],\"notes\":[]}",
      "{\"notebooks\":[\"a\"],\"notes\":[],\"notes\":[]}",
      "{\"notebooks\":[\"a\"],\"notes\":[]} x",
      "[[\"a\"]]",
      "{\"notebooks\":[\"\xff\"],\"notes\":[]}",
  };
  EXPECT_EQ(read_order_file(home.base()), OrderFile{});
  for (const char* text : damaged) {
    write_file(home.base() / ".order.json", text);
    EXPECT_EQ(read_order_file(home.base()), OrderFile{}) << text;
  }
}

// In the array form the position decides: notebooks first, then notes. Repeated names are kept as
// they stand.
TEST(OrderFileReader, ReadsObjectsWithExtraKeysAndTwoElementArrays) {
  TempHome home;
  write_file(home.base() / ".order.json",
             "{\"version\":2,\"notes\":[\"n\"],\"notebooks\":[\"a\",\"a\"]}");
  EXPECT_EQ(read_order_file(home.base()), (OrderFile{{"a", "a"}, {"n"}}));
  write_file(home.base() / ".order.json", "[[\"a\"],[\"n\",\"m\"]]");
  EXPECT_EQ(read_order_file(home.base()), (OrderFile{{"a"}, {"n", "m"}}));
}

// Members of other names are checked for syntax only: values the document model refuses keep the
// record; a syntax fault, a repeated name or a bad value in a read member still give the defaults.
TEST(SideFileReaders, SkipOtherMembersWhateverTheirValues) {
  TempHome home;
  struct Case {
    std::string extra;  // a member written before the record's own
    bool kept;
  };
  // Nests 100000 levels, deep enough to exhaust the stack of a reader that calls itself for each
  // level. Passing an empty or mismatched close gives text of the same depth that is broken.
  auto deep = [](const std::string& open, const std::string& inner, const std::string& close) {
    std::string text = "\"deep\":";
    for (int i = 0; i < 100000; ++i) text += open;
    text += inner;
    for (int i = 0; i < 100000; ++i) text += close;
    return text + ",";
  };
  // What matters is where the oddity stands. A lone surrogate is accepted in a skipped value but
  // not in a member's name, and a repeated name is accepted inside a nested value but not beside
  // the record's own members. Faults of plain syntax, such as 01 or a trailing comma, spoil the
  // record anywhere.
  const Case cases[] = {
      {deep("[", "", "]"), true},
      {deep("{\"a\":", "[1e400]", "}"), true},
      {deep("[{\"a\":", "0", "}]"), true},
      {deep("[", "", ""), false},
      {deep("[", "1", "}"), false},
      {R"("big":1e400,)", true},
      {R"("small":-2.5E-999,)", true},
      {R"("lone":"\ud800",)", true},
      {R"("low":"x\uDC00y",)", true},
      {R"("nested":{"a":[1e400,{"b":"\udbff"}],"a":null},)", true},
      {R"("\u00e9t\u00e9":true,)", true},
      {R"("x":01,)", false},
      {R"("x":1.,)", false},
      {R"("x":"\q",)", false},
      {R"("x":"\u12",)", false},
      {"\"x\":\"\x01\",", false},
      {"\"x\":\"\xff\",", false},
      {R"("x":[1,],)", false},
      {R"("x":1,"x":2,)", false},
      {R"("\ud800":1,)", false},
  };
  // The same extra member goes into three files, one for each reader. The record's own values
  // differ from the defaults, so a kept record cannot be mistaken for a discarded one.
  for (const Case& c : cases) {
    write_file(home.base() / ".order.json",
               "{" + c.extra + R"("notebooks":["b","a"],"notes":["n"]})");
    write_file(home.base() / ".notebook.json",
               "{" + c.extra + R"("icon":"star","colorHex":"#abc"})");
    write_file(home.base() / ".note.json", "{" + c.extra + R"("icon":"pin","colorHex":null})");
    const OrderFile order = c.kept ? OrderFile{{"b", "a"}, {"n"}} : OrderFile{};
    const NotebookMeta notebook = c.kept ? NotebookMeta{"star", "#abc"} : NotebookMeta{};
    const NoteMeta note = c.kept ? NoteMeta{"pin", std::nullopt} : NoteMeta{};
    // The deep cases run to hundreds of thousands of characters, so failure messages show just the
    // start.
    const std::string shown = c.extra.substr(0, 40);
    EXPECT_EQ(read_order_file(home.base()), order) << shown;
    EXPECT_EQ(read_notebook_meta(home.base()), notebook) << shown;
    EXPECT_EQ(read_note_meta(home.base()), note) << shown;
  }
  // 1e400 in a skipped member does no harm by itself, as the table above shows. Each text adds a
  // second fault, which must still lead to the defaults once that number has been passed over.
  const char* spoiled[] = {
      R"({"big":1e400,"notebooks":["\ud800"],"notes":[]})",
      R"({"big":1e400,"notebooks":[1e400],"notes":[]})",
      R"({"big":1e400,"notebooks":["a"],"notes":[],"notes":[]})",
      R"({"big":1e400,"notebooks":["a"],"notes":[]} x)",
      "\xEF\xBB\xBF{\"big\":1e400,\"notebooks\":[\"a\"],\"notes\":[]}",
  };
  for (const char* text : spoiled) {
    write_file(home.base() / ".order.json", text);
    EXPECT_EQ(read_order_file(home.base()), OrderFile{}) << text;
  }
}

// The two kinds differ when the icon is missing: a notebook falls back entirely and loses its
// colour, while a note takes "document" and keeps "#fff". A value of the wrong type resets both
// fields in either kind, and an empty icon is a valid string that stays.
TEST(AppearanceReaders, ApplyTheirOwnFieldRules) {
  TempHome home;
  auto notebook = [&](const char* text) {
    write_file(home.base() / ".notebook.json", text);
    return read_notebook_meta(home.base());
  };
  auto note = [&](const char* text) {
    write_file(home.base() / ".note.json", text);
    return read_note_meta(home.base());
  };
  EXPECT_EQ(notebook("{\"colorHex\":\"#fff\"}"), NotebookMeta{});
  EXPECT_EQ(notebook("{\"icon\":\"folder\",\"colorHex\":null}"),
            (NotebookMeta{"folder", std::nullopt}));
  EXPECT_EQ(notebook("{\"icon\":\"star\",\"colorHex\":\"#abc\"}"), (NotebookMeta{"star", "#abc"}));
  EXPECT_EQ(notebook("{\"icon\":\"star\",\"colorHex\":5}"), NotebookMeta{});
  EXPECT_EQ(notebook("[\"star\",\"#abc\"]"), (NotebookMeta{"star", "#abc"}));
  EXPECT_EQ(note("{\"colorHex\":\"#fff\"}"), (NoteMeta{"document", "#fff"}));
  EXPECT_EQ(note("{\"icon\":\"x\",\"colorHex\":12}"), NoteMeta{});
  EXPECT_EQ(note("{\"icon\":\"\"}"), (NoteMeta{"", std::nullopt}));
  EXPECT_EQ(note("{\"icon\":3}"), NoteMeta{});
}

// The exact text matters: two-space indent, no newline at the end, Chinese names unescaped, and
// null for a colour that is not set. The first write also has to create the two missing parent
// folders.
TEST(SideFileWriters, WriteThePrettyForm) {
  TempHome home;
  ASSERT_TRUE(write_order_file(home.base() / "new" / "nested", OrderFile{}).ok());
  EXPECT_EQ(read_file(home.base() / "new" / "nested" / ".order.json"),
            "{\n  \"notebooks\": [],\n  \"notes\": []\n}");
  ASSERT_TRUE(write_notebook_meta(home.base(), NotebookMeta{}).ok());
  EXPECT_EQ(read_file(home.base() / ".notebook.json"),
            "{\n  \"icon\": \"folder.fill\",\n  \"colorHex\": null\n}");
  ASSERT_TRUE(write_order_file(home.base(), OrderFile{{"工作 计划"}, {}}).ok());
  EXPECT_EQ(read_file(home.base() / ".order.json"),
            "{\n  \"notebooks\": [\n    \"工作 计划\"\n  ],\n  \"notes\": []\n}");
}

// A name may be listed more than once, and the edits act on all its entries: moving "b" to the end
// removes both and adds one, while renaming keeps both places. Inserting at index 2 of a
// two-element list is allowed and appends.
TEST(OrderLists, EditInPlace) {
  std::vector<std::string> list{"a", "b", "c", "b"};
  move_to_order_end(list, "b");
  EXPECT_EQ(list, (std::vector<std::string>{"a", "c", "b"}));
  list = {"a", "b", "c", "b"};
  rename_in_order(list, "b", "x");
  EXPECT_EQ(list, (std::vector<std::string>{"a", "x", "c", "x"}));
  remove_from_order(list, "x");
  EXPECT_EQ(list, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(position_in_order(list, "c"), 1u);
  EXPECT_EQ(position_in_order(list, "z"), std::nullopt);
  insert_in_order(list, 2, "d");
  insert_in_order(list, 0, "s");
  EXPECT_EQ(list, (std::vector<std::string>{"s", "a", "c", "d"}));
}

TEST(EnsureNoteDir, CompletesANoteFolderOnce) {
  TempHome home;
  fs::path note = home.base() / "Plan";
  write_file(note / "Plan.md", "# Plan");
  ASSERT_TRUE(ensure_note_dir(note).ok());
  EXPECT_EQ(folder_names(note),
            (std::vector<std::string>{".note.json", "Plan.md", "assets", "versions"}));
  EXPECT_EQ(read_file(note / ".note.json"),
            "{\n  \"icon\": \"document\",\n  \"colorHex\": null\n}");
  // The second call sees that the file exists and leaves it alone, even though its content is not
  // valid JSON. Rewriting it would destroy what is there.
  write_file(note / ".note.json", "not json");
  ASSERT_TRUE(ensure_note_dir(note).ok());
  EXPECT_EQ(read_file(note / ".note.json"), "not json");
}

// "Book" has no Book.md, and ".hidden" has its Markdown file but a name that starts with a dot.
// The listings at the end show that a refusal adds no assets or versions folder to something that
// is not a note.
TEST(EnsureNoteDir, RefusesWhatIsNotANote) {
  TempHome home;
  fs::create_directories(home.base() / "Book" / "Child");
  fs::create_directories(home.base() / "Folder" / "Folder.md");
  write_file(home.base() / ".hidden" / ".hidden.md", "");
  // A folder named like the note's Markdown file is no Markdown file.
  for (const char* name : {"Book", ".hidden", "missing", "Folder"}) {
    auto status = ensure_note_dir(home.base() / name);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(), "笔记不存在或已移到回收站");
  }
  EXPECT_EQ(folder_names(home.base() / "Book"), std::vector<std::string>{"Child"});
  EXPECT_EQ(folder_names(home.base() / "Folder"), std::vector<std::string>{"Folder.md"});
}

// The assets folder is made before versions fails, and it is not removed again, so a failed call
// can leave a note partly completed.
TEST(EnsureNoteDir, AFileWhereAFolderBelongsFails) {
  TempHome home;
  fs::path note = home.base() / "Plan";
  write_file(note / "Plan.md", "");
  write_file(note / "versions", "file");
  auto status = ensure_note_dir(note);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text(), "同名的文件或文件夹已存在（File exists (os error 17)）");
  EXPECT_TRUE(fs::is_directory(note / "assets"));
}

}  // namespace
}  // namespace quorin
