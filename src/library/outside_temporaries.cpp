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

// The item at the path when it bears one of the program's temporary names and is of its kind.
bool is_own_temporary(const fs::path& path) {
  const std::string name = path.filename().string();
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec) return false;
  if (name.starts_with(kExportTempPrefix)) return fs::is_directory(status) && is_uuid_text(name.substr(kExportTempPrefix.size()));
  if (!fs::is_regular_file(status)) return false;
  if (name.starts_with(kPdfTempPrefix) && name.ends_with(".pdf"))
    return is_uuid_text(name.substr(kPdfTempPrefix.size(), name.size() - kPdfTempPrefix.size() - 4));
  return is_write_temp_name(name);
}

}  // namespace

Result<OutsideTemporary> OutsideTemporary::enter(fs::path path) {
  if (!claim_library().ok()) return OutsideTemporary(fs::path());
  QUORIN_ASSIGN(fs::path data, data_dir());
  const fs::path file = data / std::string(kOutsideTemporariesFile);
  std::lock_guard<std::mutex> lock(g_list_mutex);
  std::vector<std::string> paths = read_list(file);
  paths.push_back(path.string());
  QUORIN_TRY(write_list(file, paths));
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
  // A change that fails leaves the entry: the next start then finds nothing of that name, or what is ours.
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
    const fs::path path(entry);
    std::error_code ignored;
    if (path.is_absolute() && is_own_temporary(path)) fs::remove_all(path, ignored);  // a link is never followed
  }
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace quorin
