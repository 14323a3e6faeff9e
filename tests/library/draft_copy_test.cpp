// copy_note_draft through the command driver, and its byte limit through the handler.
#include <regex>

#include <gtest/gtest.h>

#include "library/library_commands.h"
#include "library/tree_copy.h"
#include "support/driver_client.h"
#include "support/library_fixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::error_of;
using test::folder_names;
using test::read_file;
using test::write_file;

// Starts from a home that already holds the note nb/sub/src, with one image inside it and one at
// the library root. From the note, ../../../outside.png climbs src, sub and nb and reaches that
// second file, so a refusal of it cannot come from the file being absent. The base is constructed
// before the members, which is why their initialisers can read folder.
struct DraftFixture : test::NoteHome {
  fs::path notebook = folder.parent_path();
  fs::path source = folder;
  DraftFixture() : NoteHome("nb/sub/src", "# src\n") {
    write_file(source / "assets" / "a.png", "png bytes");
    write_file(home.library() / "outside.png", "out");
  }
  // Collects the entries of the data folder whose names begin with ".jqv-". An empty result after
  // a call, failed or not, means that no staging entry stayed behind.
  std::vector<std::string> staging_left() {
    std::vector<std::string> left;
    for (const auto& name : folder_names(home.data()))
      if (name.rfind(".jqv-", 0) == 0) left.push_back(name);
    return left;
  }
};

TEST(CopyNoteDraft, MakesANoteBesideTheSourceWithItsImages) {
  DraftFixture f;
  DriverClient driver;
  Json answer = driver.call(
      "copy_note_draft",
      {{"path", "nb/sub/src"},
       {"title", "  Copy"},
       {"content",
        "# Old title\n![a](assets/a.png) ![b](./assets/a.png) ![w](https://x/y.png)\n"}});
  ASSERT_EQ(answer["value"], "nb/sub/Copy") << answer.dump();
  fs::path note = f.notebook / "Copy";
  auto copies = folder_names(note / "assets");
  // assets/a.png and ./assets/a.png are two spellings of one file, so a single copy has to serve
  // both links.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(std::regex_match(copies[0], std::regex("[0-9a-f-]{36}\\.png")));
  EXPECT_EQ(read_file(note / "assets" / copies[0]), "png bytes");
  const std::string link = "assets/" + copies[0];
  // The title replaces the old first heading and has lost its leading spaces, while the web
  // address stays as it was.
  EXPECT_EQ(read_file(note / "Copy.md"),
            "# Copy\n![a](" + link + ") ![b](" + link + ") ![w](https://x/y.png)\n");
  EXPECT_EQ(folder_names(note),
            (std::vector<std::string>{".note.json", "Copy.md", "assets", "versions"}));
  EXPECT_EQ(read_file(f.notebook / ".order.json"),
            "{\n  \"notebooks\": [],\n  \"notes\": [\n    \"Copy\"\n  ]\n}");
  EXPECT_TRUE(fs::exists(f.notebook / ".notebook.json"));
  EXPECT_EQ(f.staging_left(), std::vector<std::string>{});

  // A taken name gets a number; a text without a heading gains one; the source need not exist.
  answer = driver.call("copy_note_draft",
                       {{"path", "nb/sub/gone"}, {"title", "Copy"}, {"content", "plain"}});
  // The heading follows the numbered name, not the title asked for. A source folder that is gone
  // does no harm here because the text has no image to look up in it.
  ASSERT_EQ(answer["value"], "nb/sub/Copy 2") << answer.dump();
  EXPECT_EQ(read_file(f.notebook / "Copy 2" / "Copy 2.md"), "# Copy 2\nplain");
}

TEST(CopyNoteDraft, FailuresLeaveNothingBehind) {
  DraftFixture f;
  DriverClient driver;
  struct Case {
    Json args;
    const char* error;
  };
  // In the two cases with a bad second image, the good one stands first, so anything already
  // copied for it would show up as a leftover.
  const Case cases[] = {
      {{{"path", "src"}, {"title", "T"}, {"content", ""}}, "笔记路径缺少笔记本"},
      {{{"path", "nb/sub/src"}, {"title", "a/b"}, {"content", ""}},
       "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点"},
      {{{"path", "nb/sub/src"},
        {"title", "T"},
        {"content", "![a](assets/a.png) ![o](../../../outside.png)"}},
       "图片超出所选目录：../../../outside.png"},
      {{{"path", "nb/sub/src"},
        {"title", "T"},
        {"content", "![a](assets/a.png) ![m](missing.png)"}},
       "图片不存在：missing.png"},
      {{{"path", "nb/sub/gone"}, {"title", "T"}, {"content", "![a](assets/a.png)"}},
       "图片不存在：assets/a.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(driver.call("copy_note_draft", c.args)), c.error) << c.args.dump();
    EXPECT_EQ(f.staging_left(), std::vector<std::string>{});
    // The listing includes dot files, so this also proves that a refused call wrote no .order.json
    // or .notebook.json.
    EXPECT_EQ(folder_names(f.notebook), (std::vector<std::string>{"src"}));
  }
}

TEST(CopyNoteDraft, TheTextAndItsImagesShareTheByteLimit) {
  DraftFixture f;
  write_file(f.source / "k.png", std::string(1000, 'k'));
  const std::string image = "![k](k.png)";
  std::string over(kMaxOperationBytes + 1, '\n');
  EXPECT_EQ(commands::copy_note_draft("nb/sub/src", "T", over).error().text(),
            "单次操作最多支持 256 MB");
  // One long line keeps the parse cheap.
  std::string text_and_image =
      image + "\n\n" + std::string(kMaxOperationBytes - 456 - image.size() - 2, 'a');
  // The text alone is 456 bytes under the limit and would pass. The 1000 bytes of k.png bring the
  // sum to 544 bytes over it.
  EXPECT_EQ(commands::copy_note_draft("nb/sub/src", "T", text_and_image).error().text(),
            "单次操作最多支持 256 MB");
  // A text of exactly the limit is accepted, and the heading put before it is not counted.
  std::string exactly(kMaxOperationBytes, 'a');
  auto accepted = commands::copy_note_draft("nb/sub/src", "T", exactly);
  ASSERT_TRUE(accepted.ok()) << accepted.error().text();
  EXPECT_EQ(fs::file_size(f.notebook / "T" / "T.md"),
            kMaxOperationBytes + 4);  // "# T\n" before the text
  EXPECT_EQ(f.staging_left(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorin
