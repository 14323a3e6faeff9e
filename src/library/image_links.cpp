#include "library/image_links.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <map>

#include "core/uuid.h"
#include "library/markdown_images.h"
#include "library/text.h"
#include "library/tree_copy.h"

namespace quorin {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when `path` lies in `root` (or is it), compared by whole components.
bool is_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// The extension of the copy: what follows the name's last ".", unless there is none or the only
// "." starts the name; "bin" when there is no usable one.
std::string copy_extension(const fs::path& file) {
  std::string name = file.filename().string();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "bin";
  std::string extension = name.substr(dot + 1);
  if (extension.empty() || !is_valid_utf8(extension)) return "bin";
  return extension;
}

std::string alt_text(std::string_view syntax) {
  if (syntax.size() < 2 || !starts_with(syntax, "![")) return "图片";
  size_t close = syntax.find(']', 2);
  if (close == std::string_view::npos) return "图片";
  return std::string(syntax.substr(2, close - 2));
}

}  // namespace

std::optional<std::string> percent_decode_image_path(std::string_view destination) {
  std::string out;
  out.reserve(destination.size());
  for (size_t i = 0; i < destination.size(); ++i) {
    if (destination[i] == '%' && i + 2 < destination.size()) {
      int high = hex_value(destination[i + 1]);
      int low = hex_value(destination[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(destination[i]);
    }
  }
  return out;
}

Result<std::string> rewrite_markdown_images(std::string_view markdown, const fs::path& source_file,
                                            const fs::path& root, const fs::path& note_dir,
                                            uint64_t& total, std::vector<std::string>* missing) {
  QUORIN_ASSIGN(MarkdownImageScan scan, scan_markdown_images(markdown));
  const fs::path base = source_file.parent_path();
  std::map<fs::path, std::string> copied;  // canonical source → link text
  std::vector<ImageReplacement> replacements;

  for (size_t i = 0; i < scan.images.size(); ++i) {
    const ImageOccurrence& image = scan.images[i];
    const std::string& destination = image.destination;
    if (starts_with(destination, "http://") || starts_with(destination, "https://") ||
        starts_with(destination, "data:") || starts_with(destination, "//"))
      continue;
    auto decoded = percent_decode_image_path(destination);
    if (!decoded) return AppError::message("图片路径编码错误");
    if (!is_valid_utf8(*decoded)) return AppError::message("图片路径不是 UTF-8");
    // Drive letters and schemes; a NUL could make the system see another path.
    if (decoded->find(':') != std::string::npos || decoded->find('\0') != std::string::npos)
      return AppError::message("不支持的图片地址");

    std::string relative = *decoded;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::error_code ec;
    fs::path canonical = fs::canonical(base / relative, ec);
    std::error_code absent;  // only nothing there is a dead link; an unreadable folder still fails
    if (ec && missing &&
        fs::symlink_status(base / relative, absent).type() == fs::file_type::not_found) {
      missing->push_back(destination);
      continue;
    }
    if (ec) return AppError::message("图片不存在：" + quoted_prefix(destination));
    if (!is_within(canonical, root))
      return AppError::message("图片超出所选目录：" + quoted_prefix(destination));
    struct stat st {};
    if (::lstat(canonical.c_str(), &st) != 0) return AppError::io(errno);
    if (S_ISLNK(st.st_mode)) return AppError::message(std::string(kLinkOrSpecialFile));
    if (S_ISDIR(st.st_mode))
      return AppError::message("图片超出所选目录：" + quoted_prefix(destination));

    auto known = copied.find(canonical);
    std::string link;
    if (known != copied.end()) {
      link = known->second;
    } else {
      link = "assets/" + new_uuid_v4() + "." + copy_extension(canonical);
      QUORIN_TRY(copy_tree(canonical, note_dir / link, total));
      copied.emplace(canonical, link);
    }
    // Only a located image can be rewritten; its copy is made first so errors keep their order.
    if (image.start == std::string::npos)
      return AppError::message(std::string(kUnsafeImageRewrite));
    std::string syntax =
        inline_image_syntax(alt_text(markdown.substr(image.start, image.end - image.start)), link);
    replacements.push_back({i, std::move(syntax), link});
  }
  return replace_markdown_images(markdown, scan, std::move(replacements));
}

}  // namespace quorin
