/*
 * Checks how the pictures named in a Markdown text are copied into an assets folder under new
 * random names while the links are rewritten to match, and how whole folders are copied. The
 * rewrite tests mostly go through RewriteFixture, which turns the random names into stable numbers
 * and errors into plain strings, so that one comparison covers both outcomes. Both operations add
 * to a running byte total owned by the caller and refuse to go past the shared limit.
 */
#include "library/image_links.h"

#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "library/tree_copy.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::read_file;
using test::TempHome;
using test::write_file;

// A root folder "notes" with pictures, a sibling "notes2", and a destination note folder.
struct RewriteFixture {
  TempHome home;
  // Taken from home, so home must stay declared above it: canonical needs a folder that exists. It
  // also resolves any link in the path of the temporary folder.
  fs::path root = fs::canonical(home.base()) / "notes";
  fs::path dest = home.base() / "dest";
  uint64_t total = 0;
  RewriteFixture() {
    for (const char* name :
         {"a.png", "b.png", "my pic.png", "a%", "a%4", "noext", ".hidden", "P.JPG", "sub/c.gif"})
      write_file(root / name, std::string("img:") + name);
    write_file(home.base() / "outside.png", "out");
    // The name notes2 begins with notes, so a check that merely compared the start of the path
    // text would take this picture for one inside the root.
    write_file(home.base() / "notes2" / "x.png", "x");
    fs::create_directories(dest);
  }
  // The rewritten text with each new UUID replaced by #1, #2, … in order of appearance.
  std::string rewrite(const std::string& markdown) {
    // draft.md is not created. Its path only tells from which folder the relative links start.
    auto result = rewrite_markdown_images(markdown, root / "draft.md", root, dest, total);
    if (!result.ok()) return "error: " + result.error().text();
    // Matches only random (version 4) UUIDs, so a copy named in another way stays in the text and
    // fails the comparison.
    std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::map<std::string, int> seen;
    std::string out;
    // The regex iterators point into this string, so it has to outlive the loop.
    std::string text = *result;
    for (std::sregex_iterator it(text.begin(), text.end(), uuid), end; it != end; ++it) {
      // A UUID seen before keeps its number and a new one gets the next. Links to a.png, a.png and
      // b.png thus read #1, #1 and #2, which shows which links share a copy.
      auto [entry, fresh] = seen.try_emplace(it->str(), static_cast<int>(seen.size()) + 1);
      out += it->prefix().str() + "#" + std::to_string(entry->second);
      // Each prefix covers the text since the match before it, so only the last match has to add
      // the rest.
      if (std::next(it) == end) out += it->suffix().str();
    }
    // Without any UUID the loop does not run and out is empty, so the text itself is the answer.
    return seen.empty() ? text : out;
  }
  std::vector<std::string> copies() { return folder_names(dest / "assets"); }
};

TEST(RewriteMarkdownImages, ByteExactCorpus) {
  struct Case {
    const char* input;
    // Either the text with numbered names, or "error: " and the message. Messages that quote an
    // address give it as written, so nope%20x.png is not decoded.
    const char* expected;
  };
  // An unfinished escape at the end of an address, as in a% or a%4, is taken literally, but a %
  // followed by other characters, as in 100%.png, is an error. %FF decodes to a byte that is not
  // UTF-8. The copy keeps the extension with its case (.JPG), and a name without one, .hidden
  // included, gets .bin. A backslash separates folders like a slash, and titles are dropped from
  // rewritten links.
  const Case cases[] = {
      {"no images at all\n", "no images at all\n"},
      {"![w](https://x/a.png) ![h](http://x/b.png) ![d](data:image/png;base64,AA==) ![p](//cdn/a.png)",
       "![w](https://x/a.png) ![h](http://x/b.png) ![d](data:image/png;base64,AA==) ![p](//cdn/a.png)"},
      {"# T\n\n![a](a.png)\n", "# T\n\n![a](assets/#1.png)\n"},
      {"![a](a.png) ![b](./a.png) ![c](sub/../a.png)",
       "![a](assets/#1.png) ![b](assets/#1.png) ![c](assets/#1.png)"},
      {"![my](my%20pic.png)", "![my](assets/#1.png)"},
      {"![my](<my pic.png>)", "![my](assets/#1.png)"},
      {"![x](a%) ![y](a%4)", "![x](assets/#1.bin) ![y](assets/#2.bin)"},
      {"![x](100%.png)", "error: 图片路径编码错误"},
      {"![x](%FF.png)", "error: 图片路径不是 UTF-8"},
      {"![x](HTTP://x/a.png)", "error: 不支持的图片地址"},
      {"![x](C:/pics/a.png)", "error: 不支持的图片地址"},
      {"![x](a%00.png)", "error: 不支持的图片地址"},
      {"![x](../outside.png)", "error: 图片超出所选目录：../outside.png"},
      {"![x](../notes2/x.png)", "error: 图片超出所选目录：../notes2/x.png"},
      {"![x](nope%20x.png)", "error: 图片不存在：nope%20x.png"},
      {"![x]()", "error: 图片超出所选目录："},
      {"![x](.)", "error: 图片超出所选目录：."},
      {"![x](sub)", "error: 图片超出所选目录：sub"},
      {"![a](a.png) ![m](missing.png) ![z](../outside.png)", "error: 图片不存在：missing.png"},
      // Reference forms become inline images; their definitions stay.
      {"![alt][ref] ![ref][] ![ref]\n\n[ref]: a.png \"T\"\n",
       "![alt](assets/#1.png) ![ref](assets/#1.png) ![ref](assets/#1.png)\n\n[ref]: a.png \"T\"\n"},
      {"![t](a.png \"title\") ![u](b.png 'x') ![v](a.png (p))",
       "![t](assets/#1.png) ![u](assets/#2.png) ![v](assets/#1.png)"},
      // Ranges the parser misreports: spanning lines, lazy blockquote lines, quoted continuation.
      {"text ![multi\nline](a.png \"t\nx\") after", "text ![multi\nline](assets/#1.png) after"},
      {"> para\n![a](a.png) x ![c](b.png)\n",
       "> para\n![a](assets/#1.png) x ![c](assets/#2.png)\n"},
      {"> q ![k\n> l](a.png)\n", "> q ![k\n> l](assets/#1.png)\n"},
      {"- item ![i](a.png)\n  ![j](b.png \"t\n  u\")\n",
       "- item ![i](assets/#1.png)\n  ![j](assets/#2.png)\n"},
      {"line\r\n![a](a.png)\r\nnext\r\n", "line\r\n![a](assets/#1.png)\r\nnext\r\n"},
      // Not images: code, HTML, math, front matter, an escaped "!".
      {"`![a](a.png)` ![b](a.png)\n\n```\n![c](a.png)\n```\n\n    ![d](a.png)\n",
       "`![a](a.png)` ![b](assets/#1.png)\n\n```\n![c](a.png)\n```\n\n    ![d](a.png)\n"},
      {"$![a](a.png)$ and $$\n![b](a.png)\n$$ and ![c](a.png) costs $5 or $6",
       "$![a](a.png)$ and $$\n![b](a.png)\n$$ and ![c](assets/#1.png) costs $5 or $6"},
      {"![the $x$ value](a.png)", "![the $x$ value](assets/#1.png)"},
      // After an image whose address is on the next line, "![x]" in a formula is not the image.
      {"![a](\nb.png)\n$![x]$ ![c](a.png)", "![a](assets/#1.png)\n$![x]$ ![c](assets/#2.png)"},
      {"$![r]$ ![c](a.png)\n\n[r]: b.png\n", "$![r]$ ![c](assets/#1.png)\n\n[r]: b.png\n"},
      // Prices and a dollar on another line make no formula: the images between them are images.
      {"$5 ![p](a.png) or x$10", "$5 ![p](assets/#1.png) or x$10"},
      {"$a\n![q](a.png) b$", "$a\n![q](assets/#1.png) b$"},
      {"<img src=\"a.png\">\n\n<div>\n![a](a.png)\n</div>\n",
       "<img src=\"a.png\">\n\n<div>\n![a](a.png)\n</div>\n"},
      {"---\ncover: ![a](a.png)\n---\n![b](a.png)\n",
       "---\ncover: ![a](a.png)\n---\n![b](assets/#1.png)\n"},
      {"\\![a](a.png)", "\\![a](a.png)"},
      // Descriptions: empty, cut at the first "]", escaped where the cut would break the image.
      {"![](a.png)", "![](assets/#1.png)"},
      {"![a [b] c](a.png)", "![a \\[b](assets/#1.png)"},
      {"![*em* text](a.png)", "![*em* text](assets/#1.png)"},
      {"[![badge](a.png)](https://x.org)", "[![badge](assets/#1.png)](https://x.org)"},
      {"![o ![in](b.png)](a.png)", "![o !\\[in](assets/#1.png)"},
      {"| a | b |\n|---|---|\n| ![z](a.png) | c |\n",
       "| a | b |\n|---|---|\n| ![z](assets/#1.png) | c |\n"},
      {"> x\n`![a](a.png)` ![a](a.png)![a](a.png)\n",
       "> x\n`![a](a.png)` ![a](assets/#1.png)![a](assets/#1.png)\n"},
      // The table extension splits a cell at the pipe: no image there, and nothing is touched.
      {"| a |\n|---|\n| ![x|9](a.png) |\n", "| a |\n|---|\n| ![x|9](a.png) |\n"},
      {"[ref]: a.png\n\n![ref][nope] ![ref]\n",
       "[ref]: a.png\n\n![ref][nope] ![ref](assets/#1.png)\n"},
      {"![a](a.png\n)", "![a](assets/#1.png)"},
      {"* ![a\n![b](b.png)](a.png)", "* ![a\n!\\[b](assets/#1.png)"},
      {"![a](a.png)[^1]\n\n[^1]: ![b](b.png)\n",
       "![a](assets/#1.png)[^1]\n\n[^1]: ![b](assets/#2.png)\n"},
      {"<span>![a](a.png)</span> <!-- ![b](b.png) -->",
       "<span>![a](assets/#1.png)</span> <!-- ![b](b.png) -->"},
      {"![n](noext) ![h](.hidden) ![j](P.JPG) ![g](sub\\c.gif)",
       "![n](assets/#1.bin) ![h](assets/#2.bin) ![j](assets/#3.JPG) ![g](assets/#4.gif)"},
  };
  // A new fixture for each case keeps earlier copies and their byte total out of the next one.
  for (const auto& c : cases) {
    RewriteFixture f;
    EXPECT_EQ(f.rewrite(c.input), c.expected) << c.input;
  }
}

TEST(RewriteMarkdownImages, AnImportKeepsALinkToNothingAndNamesIt) {
  RewriteFixture f;
  std::vector<std::string> missing;
  // Passing the list is what changes the outcome: without it, a picture that does not exist fails
  // the whole rewrite.
  auto out = rewrite_markdown_images("![m](moon.jpg) ![a](a.png) ![g](gone/x%20y.png)",
                                     f.root / "n.md", f.root, f.dest, f.total, &missing);
  ASSERT_TRUE(out.ok()) << out.error().text();
  // The 22 characters end inside "assets", before the random name begins.
  EXPECT_EQ(out->substr(0, 22), "![m](moon.jpg) ![a](as");
  EXPECT_NE(out->find(" ![g](gone/x%20y.png)"), std::string::npos);
  // The addresses are listed in order of appearance and as written, with %20 left in place.
  EXPECT_EQ(missing, (std::vector<std::string>{"moon.jpg", "gone/x%20y.png"}));
  // A picture that is there but outside the root is still refused.
  auto outside = rewrite_markdown_images("![o](../outside.png)", f.root / "n.md", f.root, f.dest,
                                         f.total, &missing);
  EXPECT_EQ(outside.ok() ? std::string() : outside.error().text(),
            "图片超出所选目录：../outside.png");
}

TEST(RewriteMarkdownImages, CopiesEachPictureOnceAndCountsIt) {
  RewriteFixture f;
  f.total = 5;
  std::string out = f.rewrite("![a](a.png) ![b](./a.png) ![c](b.png)");
  EXPECT_EQ(out, "![a](assets/#1.png) ![b](assets/#1.png) ![c](assets/#2.png)");
  ASSERT_EQ(f.copies().size(), 2u);
  // The second link to a.png adds nothing. Both files hold 9 bytes, so the total goes from 5 to
  // 23, and the starting 5 shows that it is added to and not reset.
  EXPECT_EQ(f.total, 5u + 2 * std::string("img:a.png").size());
  for (const auto& name : f.copies())
    EXPECT_EQ(read_file(f.dest / "assets" / name).substr(0, 4), "img:");
}

TEST(RewriteMarkdownImages, ALinkInsideTheRootIsReadThroughAndOneLeavingItIsRefused) {
  RewriteFixture f;
  fs::create_symlink(f.root / "a.png", f.root / "link.png");
  // The link lies inside the root but its target does not, so the decision has to rest on the
  // resolved path.
  fs::create_symlink(f.home.base() / "outside.png", f.root / "away.png");
  EXPECT_EQ(f.rewrite("![l](link.png)"), "![l](assets/#1.png)");
  EXPECT_EQ(f.rewrite("![w](away.png)"), "error: 图片超出所选目录：away.png");
}

TEST(RewriteMarkdownImages, TheRunningTotalLimit) {
  RewriteFixture f;
  write_file(f.root / "ten.png", std::string(10, 'x'));
  write_file(f.root / "eleven.png", std::string(11, 'x'));
  f.total = kMaxOperationBytes - 10;
  EXPECT_EQ(f.rewrite("![t](ten.png)"), "![t](assets/#1.png)");
  EXPECT_EQ(f.total, kMaxOperationBytes);
  // The first rewrite moved the total up to the limit, so it is set back. Ten bytes then fit
  // exactly, and eleven are one too many.
  f.total = kMaxOperationBytes - 10;
  EXPECT_EQ(f.rewrite("![e](eleven.png)"), "error: 单次操作最多支持 256 MB");
}

TEST(CopyTree, MergesFoldersAndRefusesLinks) {
  TempHome home;
  fs::path src = home.base() / "src";
  write_file(src / "a.txt", "new a");
  write_file(src / ".hidden", "h");
  write_file(src / "sub" / "b.txt", "b");
  fs::path dst = home.base() / "dst";
  write_file(dst / "a.txt", "old a");
  write_file(dst / "keep.txt", "keep");
  uint64_t total = 0;
  ASSERT_TRUE(copy_tree(src, dst, total).ok());
  EXPECT_EQ(folder_names(dst), (std::vector<std::string>{".hidden", "a.txt", "keep.txt", "sub"}));
  EXPECT_EQ(read_file(dst / "a.txt"), "new a");
  EXPECT_EQ(read_file(dst / "sub" / "b.txt"), "b");
  // "new a", "h" and "b" make 5 + 1 + 1 bytes. What was in the destination before does not count,
  // whether replaced or kept.
  EXPECT_EQ(total, 7u);

  fs::create_symlink(src / "sub", src / "junction");
  auto linked = copy_tree(src, home.base() / "dst2", total);
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().text(), "不支持符号链接或特殊文件");
  EXPECT_FALSE(fs::exists(home.base() / "dst2" / "junction"));
  // The link is refused as the starting point too, not only when it is met inside a folder.
  EXPECT_EQ(copy_tree(src / "junction", home.base() / "dst3", total).error().text(),
            "不支持符号链接或特殊文件");
}

TEST(CopyTree, TheRunningTotalBoundary) {
  TempHome home;
  write_file(home.base() / "ten", std::string(10, 'x'));
  write_file(home.base() / "eleven", std::string(11, 'x'));
  uint64_t total = kMaxOperationBytes - 10;
  // The source may be a single file, and the folder out is created on the way.
  EXPECT_TRUE(copy_tree(home.base() / "ten", home.base() / "out" / "ten", total).ok());
  total = kMaxOperationBytes - 10;
  auto over = copy_tree(home.base() / "eleven", home.base() / "out" / "eleven", total);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().text(), "单次操作最多支持 256 MB");
  // The size is added before the limit is checked, so after a refusal the total includes bytes
  // that were not copied. A caller has to reset it before using it again, as this test does above.
  EXPECT_EQ(total, kMaxOperationBytes + 1);
  EXPECT_FALSE(fs::exists(home.base() / "out" / "eleven"));
}

}  // namespace
}  // namespace quorin
