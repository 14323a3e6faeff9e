#include "library/note_assets.h"

#include <sys/stat.h>

#include "library/base64.h"
#include "library/files.h"
#include "library/image_download.h"
#include "library/image_types.h"
#include "library/library_check.h"
#include "library/library_commands.h"
#include "library/names.h"
#include "library/paths.h"
#include "library/side_files.h"
#include "library/text.h"
#include "platform/platform.h"

namespace quorin {
namespace {

constexpr size_t kMaxDataUrlPayload = kMaxImageBytes * 4 / 3 + 4;  // 27962030
constexpr std::string_view kSourceMissing = "图片源文件不存在";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

struct Image {
  std::string content;
  std::string name;
};

Result<Image> from_data_url(std::string_view url) {
  QUORIN_ASSIGN(std::string content, decode_image_data_url(url));
  QUORIN_ASSIGN(std::string extension, sniff_image_extension(content));
  return Image{std::move(content), "image." + extension};
}

Result<Image> from_download(std::string_view url) {
  QUORIN_ASSIGN(std::string content, download_image(url));
  QUORIN_ASSIGN(std::string extension, sniff_image_extension(content));
  return Image{std::move(content), "image." + extension};
}

Result<Image> from_local_file(std::string_view source) {
  if (source.find('\0') != std::string_view::npos)
    return AppError::message(std::string(kSourceMissing));
  fs::path path{std::string(source)};
  struct stat st {};
  // Links are followed: a link to a picture is read through. Only regular files are read, so a
  // device or pipe can never stall the command while it holds the storage lock.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return AppError::message(std::string(kSourceMissing));
  if (static_cast<uint64_t>(st.st_size) > kMaxImageBytes)
    return AppError::message(std::string(kImageTooLarge));
  QUORIN_ASSIGN(std::string content, read_file_bytes(path));
  QUORIN_ASSIGN(std::string extension, sniff_image_extension(content));
  // The file keeps its own name unless that name could not live in a library on Windows, or a
  // link to it would not read back as that name: the link holds the name as it is, and readers of
  // links (the draft copy, the import) take "%" as a percent escape and "&" as an entity.
  std::string name = path.filename().string();
  if (!is_valid_utf8(name) || !is_valid_windows_name(name) ||
      name.find_first_of("%&") != std::string::npos)
    name = "image." + extension;
  return Image{std::move(content), std::move(name)};
}

}  // namespace

Result<std::string> decode_image_data_url(std::string_view url) {
  size_t comma = url.find(',');
  if (comma == std::string_view::npos) return AppError::message("图片数据无效");
  std::string_view header = url.substr(0, comma);
  std::string_view payload = url.substr(comma + 1);
  if (!starts_with(header, "data:image/") || !header.ends_with(";base64") ||
      payload.size() > kMaxDataUrlPayload)
    return AppError::message("图片格式无效或超过 20MB");
  auto bytes = base64_decode_strict(payload);
  if (!bytes) return AppError::message("图片数据无效");
  return std::move(*bytes);
}

fs::path unique_child_path(const fs::path& folder, const std::string& name) {
  if (!child_name_taken(folder, name)) return folder / name;
  size_t dot = name.rfind('.');
  bool has_extension = dot != std::string::npos && dot > 0;
  std::string stem = has_extension ? name.substr(0, dot) : name;
  std::string extension = has_extension ? name.substr(dot) : std::string();
  for (unsigned long n = 2;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
    if (!child_name_taken(folder, candidate)) return folder / candidate;
  }
}

Result<std::string> run_store_note_asset(std::string_view note_path, std::string_view source) {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(fs::path note_dir, resolve_library_path(note_path));
  QUORIN_TRY(ensure_note_dir(note_dir));

  std::string trimmed = trim_white_space(source);
  Result<Image> image = starts_with(trimmed, "data:") ? from_data_url(trimmed)
                        : starts_with(trimmed, "http://") || starts_with(trimmed, "https://")
                            ? from_download(trimmed)
                            : from_local_file(trimmed);
  if (!image.ok()) return std::move(image).error();
  if (image->content.size() > kMaxImageBytes) return AppError::message(std::string(kImageTooLarge));

  QUORIN_TRY(refuse_link_on_the_way(note_dir / "assets"));
  fs::path target = unique_child_path(note_dir / "assets", image->name);
  QUORIN_TRY(write_atomic(target, image->content));
  return "assets/" + target.filename().string();
}

namespace commands {

Result<Json> store_note_asset(const Text& note_path, const Text& source_path) {
  QUORIN_ASSIGN(std::string link, run_store_note_asset(note_path, source_path));
  return Json(link);
}

}  // namespace commands
}  // namespace quorin
