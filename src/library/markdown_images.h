#pragma once
// Finding the images of a Markdown text with their exact source ranges, and replacing them.
//
// The parser (cmark-gfm with its extensions) tells which constructs are images and what their
// destinations are, but its source positions are unreliable (an image spanning lines, one on a
// lazy blockquote line). So each range is located again in the text and checked by parsing that
// range on its own: it must be exactly one image with the same destination and title. After
// replacing, the new text is parsed once more and must have the same structure as the old one,
// with only the replaced images changed. Where any check fails the text is not rewritten.
//
// Images inside code, HTML, math ($…$, $$…$$) and a front-matter block are not images. An image
// nested in another image's description is left to the outer one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace quorin {

struct ImageOccurrence {
  std::string destination;  // as the parser resolved it (escapes, entities, reference definitions)
  size_t start = 0;  // byte range of the whole image syntax, "!" to its last character
  size_t end = 0;
};

// One parse of a text: its images, and the shape of the document for checking a rewrite.
struct MarkdownImageScan {
  std::vector<ImageOccurrence> images;
  std::vector<std::string> shape;  // one token per node, images without their description
  std::vector<size_t> image_shape_index;  // where each of `images` sits in `shape`
};

struct ImageReplacement {
  size_t image = 0;  // index into MarkdownImageScan::images
  std::string text;  // the new image syntax
  std::string destination;  // the destination that text gives the image
};

inline constexpr std::string_view kUnsafeImageRewrite = "图片链接无法安全改写";

// The images of the text in document order (of nested images only the outermost).
Result<MarkdownImageScan> scan_markdown_images(std::string_view markdown);

// "![alt](destination)", made safe where needed: the destination in angle brackets when it holds
// characters that would end it, the brackets of the description escaped when they would break
// the image, and "图片" as the description when even that does not give exactly this image.
std::string inline_image_syntax(std::string_view alt, std::string_view destination);

// Applies the replacements (from the highest start down) and checks the result: the new text
// must parse to the same document with only those images changed (their destination becomes
// the replacement's, their title empty). Fails with kUnsafeImageRewrite otherwise.
Result<std::string> replace_markdown_images(std::string_view markdown,
                                            const MarkdownImageScan& scan,
                                            std::vector<ImageReplacement> replacements);

}  // namespace quorin
