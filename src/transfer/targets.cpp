/*
 * Decides which paths may enter or leave the store, and prepares the staging folder used for
 * building new content. An export destination must not exist yet, so it is resolved through its
 * parent, while a relative path is judged component by component. Staging folders are created only
 * once the library check has passed.
 */
#include "transfer/targets.h"

#include <vector>

#include "library/files.h"
#include "library/library_check.h"
#include "library/paths.h"
#include "platform/platform.h"

namespace quorin {
namespace {

// Compares whole components, so "/data2" is not within "/data", while a path equal to outer counts
// as within. Links and ".." are not resolved here: both paths must already be canonical.
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

bool is_link_item(const fs::path& path) { return platform::is_link(path); }

Result<fs::path> validate_export_target(std::string_view destination_text) {
  // System calls take C strings and would stop at an embedded NUL, acting on a shorter path than
  // the one given.
  if (destination_text.find('\0') != std::string_view::npos) return AppError::message("无效目标");
  fs::path destination{std::string(destination_text)};
  std::error_code ec;
  if (!destination.is_absolute() || fs::exists(destination, ec))
    return AppError::message("请选择一个尚不存在的目标文件或目录");
  fs::path parent = destination.parent_path();
  if (parent.empty() || parent == destination) return AppError::message("无效目标");
  // Resolving the parent first means a link that leads into the data folder is caught by the
  // containment check below.
  fs::path canonical_parent = fs::canonical(parent, ec);
  if (ec) return AppError::io(ec);
  QUORIN_ASSIGN(fs::path data, data_dir());
  // Resolved like the parent: a data folder that cannot be resolved (missing) fails the check.
  fs::path canonical_data = fs::canonical(data, ec);
  if (ec) return AppError::io(ec);
  if (is_within(canonical_parent, canonical_data))
    return AppError::message("导出和备份目标不能放在应用数据目录内");
  fs::path name = destination.filename();
  if (name.empty() || name == ".." || name == ".") return AppError::message("无效目标");
  // With "/link" pointing to "/srv", "/link/out" is returned as "/srv/out", so later steps use the
  // same parent that was checked.
  return canonical_parent / name;
}

Result<std::string> validate_relative_path(std::string_view path) {
  auto unsafe = [] { return AppError::message("文件包含不安全的相对路径"); };
  if (path.empty() || path.find('\\') != std::string_view::npos) return unsafe();
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // The empty-part test also refuses "/a", "a/" and "a//b", which is how absolute paths are
    // turned away.
    if (part.empty() || part == "." || part == "..") return unsafe();
    parts.push_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // "C:x" holds no separator and passes the split above, yet Windows reads it as a path on drive
  // C.
  bool drive = path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  if (drive) return unsafe();
  // Names are judged last, so a path that is both unsafe and badly named gets the unsafe-path
  // message.
  for (std::string_view part : parts)
    if (!is_valid_windows_name(part)) return AppError::message("文件包含 Windows 不支持的名称");
  return std::string(path);
}

Result<TemporaryPath> create_staging_dir() {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(fs::path data, data_dir());
  return TemporaryPath::create_folder(data, ".jqv-stage-");
}

Status write_fixed_notebook_meta(const fs::path& file) {
  return write_atomic(file, kFixedNotebookMeta);
}

}  // namespace quorin
