#pragma once
// Which image types a note may store, recognised by content, never by a file name.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace quorin {

inline constexpr size_t kMaxImageBytes = 20971520;  // 20 MiB
inline constexpr std::string_view kNotAnImage = "不是支持的图片文件";
inline constexpr std::string_view kImageTooLarge = "图片不能超过 20MB";

// "png", "jpg", "gif", "webp", "bmp" or "svg" from the first bytes (SVG from its text).
Result<std::string> sniff_image_extension(std::string_view content);

}  // namespace quorin
