/*
 * Matches the leading bytes against fixed signatures first and tries SVG last, a test that has to
 * validate and trim the content as text.
 */
#include "library/image_types.h"

#include "library/text.h"

namespace quorin {
namespace {

bool starts_with(std::string_view content, std::string_view prefix) {
  // substr clamps to the length, so content shorter than the prefix simply compares unequal.
  return content.substr(0, prefix.size()) == prefix;
}

bool is_svg_text(std::string_view content) {
  if (!is_valid_utf8(content)) return false;
  std::string text = trim_white_space(content);
  std::string_view view = text;
  return starts_with(view, "<svg") ||
         (starts_with(view, "<?xml") && view.find("<svg") != std::string_view::npos);
}

}  // namespace

Result<std::string> sniff_image_extension(std::string_view content) {
  using namespace std::string_view_literals;
  if (starts_with(content, "\x89PNG\r\n\x1a\n"sv)) return std::string("png");
  if (starts_with(content, "\xff\xd8\xff"sv)) return std::string("jpg");
  if (starts_with(content, "GIF87a") || starts_with(content, "GIF89a")) return std::string("gif");
  // RIFF also wraps formats such as WAV, so bytes 8 to 11 decide; bytes 4 to 7 hold a size.
  if (content.size() >= 12 && starts_with(content, "RIFF") && content.substr(8, 4) == "WEBP")
    return std::string("webp");
  if (starts_with(content, "BM")) return std::string("bmp");
  if (is_svg_text(content)) return std::string("svg");
  return AppError::message(std::string(kNotAnImage));
}

}  // namespace quorin
