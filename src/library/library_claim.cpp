#include "library/library_claim.h"

#include <filesystem>
#include <mutex>
#include <vector>

#include "library/files.h"
#include "library/paths.h"
#include "platform/platform.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// The prefixes of the staging folders operations make in the data folder; each is followed by a
// UUID, so the user's own names never match.
constexpr std::string_view kStagingPrefixes[] = {".jqv-stage-", ".jqv-copy-", ".jqv-initialize-"};

bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (hyphen_place ? c != '-' : !hex) return false;
  }
  return true;
}

bool named(const fs::path& path, std::string_view prefix) {
  std::string name = path.filename().string();
  return name.starts_with(prefix) && is_uuid_text(std::string_view(name).substr(prefix.size()));
}

void remove_write_temps_below(const fs::path& root) {
  std::error_code ec;
  std::vector<fs::path> found;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code type_error;
    if (it->is_regular_file(type_error) && !it->is_symlink(type_error) && named(it->path(), kWriteTempPrefix))
      found.push_back(it->path());
  }
  for (const fs::path& temp : found) fs::remove(temp, ec);
}

std::mutex g_claim_mutex;
int g_claim_fd = -1;
fs::path g_claimed;

}  // namespace

void remove_leftovers(const fs::path& data) {
  std::error_code ec;
  std::vector<fs::path> staging;
  for (fs::directory_iterator it(data, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    for (std::string_view prefix : kStagingPrefixes)
      if (named(it->path(), prefix)) staging.push_back(it->path());
    std::error_code type_error;
    if (it->is_regular_file(type_error) && !it->is_symlink(type_error) && named(it->path(), kWriteTempPrefix))
      staging.push_back(it->path());
  }
  for (const fs::path& path : staging) fs::remove_all(path, ec);  // a link is removed as a link
  for (std::string_view folder : {kLibraryFolderName, kTrashFolderName})
    if (!platform::is_link(data / std::string(folder))) remove_write_temps_below(data / std::string(folder));
}

Status claim_library() {
  std::lock_guard<std::mutex> lock(g_claim_mutex);
  QUORIN_ASSIGN(fs::path data, data_dir());
  if (g_claim_fd >= 0 && g_claimed == data) return {};
  std::error_code ec;
  fs::create_directories(data, ec);
  if (ec) return AppError::io(ec);
  QUORIN_ASSIGN(std::optional<int> held, platform::try_lock_file(data / std::string(kLibraryLockFile)));
  if (!held) return AppError::message(std::string(kLibraryInUse));
  // Another data folder (only tests switch): the old one is let go.
  if (g_claim_fd >= 0) platform::release_file_lock(g_claim_fd);
  g_claim_fd = *held;
  g_claimed = data;
  remove_leftovers(data);
  return {};
}

}  // namespace quorin
