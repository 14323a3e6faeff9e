#include "library/outside_temporaries.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/uuid.h"
#include "library/files.h"
#include "library/library_claim.h"
#include "library/paths.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

std::mutex g_list_mutex;

// The paths the list names; a missing or unreadable list names none.
std::vector<std::string> read_list(const fs::path& file) {
  std::vector<std::string> paths;
  auto bytes = read_file_bytes(file);
  if (!bytes.ok()) return paths;
  auto value = parse_json_strict(*bytes);
  if (!value.ok() || !value->is_array()) return paths;
  for (const Json& entry : *value)
    if (entry.is_string()) paths.push_back(entry.get<std::string>());
  return paths;
}

Status write_list(const fs::path& file, const std::vector<std::string>& paths) {
  return write_atomic(file, to_pretty_json(Json(paths)));
}

// An entry this program could have written: an absolute path without a NUL byte (the system
// would stop reading it there, at another item than the name says) and without "." or ".."
// steps.
bool is_entry_we_write(const std::string& entry) {
  if (entry.find('\0') != std::string::npos) return false;
  const fs::path path(entry);
  if (!path.is_absolute() || !path.has_filename()) return false;
  for (const fs::path& part : path)
    if (part == "." || part == "..") return false;
  return true;
}

// The item at the path when it bears one of the program's temporary names and is of its kind.
bool is_own_temporary(const fs::path& path) {
  const std::string name = path.filename().string();
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec) return false;
  if (name.starts_with(kExportTempPrefix))
    return fs::is_directory(status) && is_uuid_text(name.substr(kExportTempPrefix.size()));
  if (!fs::is_regular_file(status)) return false;
  if (name.starts_with(kPdfTempPrefix) && name.ends_with(".pdf"))
    return is_uuid_text(
        name.substr(kPdfTempPrefix.size(), name.size() - kPdfTempPrefix.size() - 4));
  return is_write_temp_name(name);
}

}  // namespace

Result<OutsideTemporary> OutsideTemporary::enter(fs::path path) {
  // Only the clean-up after a kill needs the entry, the operation itself needs nothing of the
  // data folder: a list that cannot be written (a full or read-only disk holds the data folder, a
  // folder has the list's name) leaves the item unentered and the operation goes on.
  auto data = data_dir();
  if (!data.ok() || !claim_library().ok()) return OutsideTemporary(fs::path());
  const fs::path file = *data / std::string(kOutsideTemporariesFile);
  std::lock_guard<std::mutex> lock(g_list_mutex);
  std::vector<std::string> paths = read_list(file);
  paths.push_back(path.string());
  if (!write_list(file, paths).ok()) return OutsideTemporary(fs::path());
  return OutsideTemporary(std::move(path));
}

OutsideTemporary::~OutsideTemporary() {
  if (path_.empty()) return;
  auto data = data_dir();
  if (!data.ok()) return;
  const fs::path file = *data / std::string(kOutsideTemporariesFile);
  std::lock_guard<std::mutex> lock(g_list_mutex);
  std::vector<std::string> paths = read_list(file);
  auto it = std::find(paths.begin(), paths.end(), path_.string());
  if (it == paths.end()) return;
  paths.erase(it);
  // A change that fails leaves the entry: the next start then finds nothing of that name, or what
  // is ours.
  std::error_code ignored;
  if (paths.empty())
    fs::remove(file, ignored);
  else
    static_cast<void>(write_list(file, paths));
}

void remove_outside_leftovers(const fs::path& data) {
  const fs::path file = data / std::string(kOutsideTemporariesFile);
  std::lock_guard<std::mutex> lock(g_list_mutex);
  for (const std::string& entry : read_list(file)) {
    if (!is_entry_we_write(entry)) continue;
    const fs::path path(entry);
    std::error_code ignored;
    if (is_own_temporary(path)) fs::remove_all(path, ignored);  // a link is never followed
  }
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace quorin
