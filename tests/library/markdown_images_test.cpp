/*
 * Scans a Markdown text for images and hands the scan to the rewrite, which has to refuse a range
 * or a replacement that does not fit; a second test checks how alt text and paths are escaped.
 */
#include "library/markdown_images.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(MarkdownImages, ARangeThatIsNotTheImageIsNeverReplaced) {
  const std::string text = "a ![x](a.png) b `c`";
  auto scan = scan_markdown_images(text);
  ASSERT_TRUE(scan.ok());
  ASSERT_EQ(scan->images.size(), 1u);
  EXPECT_EQ(text.substr(scan->images[0].start, scan->images[0].end - scan->images[0].start),
            "![x](a.png)");
  auto good = replace_markdown_images(text, *scan, {{0, "![x](n.png)", "n.png"}});
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, "a ![x](n.png) b `c`");
  // A range one byte too long, or a replacement that does not give the promised image, fails.
  for (auto [end_delta, syntax] :
       {std::pair{1, "![x](n.png)"}, std::pair{0, "![x](m.png)"}, std::pair{0, "[x](n.png)"}}) {
    // Each case spoils a fresh copy of the good scan. With end_delta 1 the range also takes in the
    // space after the image; the other two keep the range but offer another path or a plain link.
    MarkdownImageScan bad = *scan;
    bad.images[0].end += end_delta;
    auto result = replace_markdown_images(text, bad, {{0, syntax, "n.png"}});
    ASSERT_FALSE(result.ok()) << syntax;
    EXPECT_EQ(result.error().text(), kUnsafeImageRewrite);
  }
}

TEST(MarkdownImages, ImageSyntaxIsMadeSafe) {
  EXPECT_EQ(inline_image_syntax("a", "assets/x.png"), "![a](assets/x.png)");
  EXPECT_EQ(inline_image_syntax("a [b", "assets/x.png"), "![a \\[b](assets/x.png)");
  EXPECT_EQ(inline_image_syntax("a", "assets/x.p ng"), "![a](<assets/x.p ng>)");
  // A trailing backslash would escape the closing bracket, so a fixed word replaces the whole alt
  // text.
  EXPECT_EQ(inline_image_syntax("a\\", "assets/x.png"), "![图片](assets/x.png)");
}

}  // namespace
}  // namespace quorin
