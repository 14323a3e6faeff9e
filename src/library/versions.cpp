#include "library/versions.h"

#include <algorithm>

#include "library/files.h"
#include "library/library_commands.h"
#include "library/note_text.h"
#include "library/paths.h"
#include "library/side_files.h"
#include "library/text.h"
#include "library/times.h"

namespace quorin {

std::string strip_md_suffix(std::string_view text) {
  while (text.ends_with(".md")) text.remove_suffix(3);
  return std::string(text);
}

std::string take_chars(std::string_view text, size_t n) {
  size_t at = 0;
  for (size_t count = 0; at < text.size() && count < n; ++count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

std::string version_preview(std::string_view text) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string trimmed = trim_white_space(line);
    if (!trimmed.empty()) return take_chars(trimmed, kPreviewChars);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::string(kEmptyPreview);
}

Result<std::string> read_version_content(std::string_view path, std::string_view version_id) {
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(path));
  std::string id = strip_md_suffix(trim_white_space(version_id));
  // The id becomes a file name inside "versions": nothing in it may lead elsewhere. A NUL would
  // cut the name short, so it is refused too.
  if (id.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos ||
      id.find("..") != std::string::npos)
    return AppError::message(std::string(kInvalidVersionId));
  fs::path file = folder / "versions" / (id + ".md");
  std::error_code ec;
  fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status) || fs::is_directory(status))
    return AppError::message(std::string(kVersionMissing));
  return read_text_file(file);
}

Result<Json> list_versions(std::string_view path) {
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(path));
  QUORIN_TRY(ensure_note_dir(folder));
  QUORIN_ASSIGN(std::vector<SnapshotEntry> snapshots, list_snapshots(folder / "versions"));
  std::reverse(snapshots.begin(), snapshots.end());

  Json out = Json::array();
  for (const SnapshotEntry& snapshot : snapshots) {
    std::error_code ec;
    auto size = fs::file_size(snapshot.path, ec);
    if (ec) size = 0;  // a folder or a dangling link: still listed, as an empty version
    auto stamp = file_modified_time(snapshot.path);
    if (!stamp) continue;  // nothing to date it by
    auto text = read_text_file(snapshot.path);

    Json info = Json::object();
    info["id"] = strip_md_suffix(path_to_display(snapshot.name));
    info["createdAt"] = format_local_time(*stamp, "%Y-%m-%d %H:%M:%S");
    info["size"] = static_cast<std::uint64_t>(size);
    info["preview"] = version_preview(text.ok() ? text.value() : std::string());
    out.push_back(std::move(info));
  }
  return out;
}

namespace commands {

Result<Json> list_note_versions(const Text& path) { return list_versions(path); }

Result<Json> read_note_version(const Text& path, const Text& version_id) {
  QUORIN_ASSIGN(std::string text, read_version_content(path, version_id));
  return Json(std::move(text));
}

Result<Json> restore_note_version(const Text& path, const Text& version_id) {
  QUORIN_ASSIGN(std::string text, read_version_content(path, version_id));
  // A restore always keeps the text it replaces, even inside the snapshot window: it is a
  // deliberate step, and the replaced text may exist nowhere else.
  QUORIN_TRY(save_note_with_snapshot(path, text, SnapshotPolicy::Always));
  return Json(std::move(text));
}

}  // namespace commands
}  // namespace quorin
