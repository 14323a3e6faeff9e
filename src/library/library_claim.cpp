#include "library/library_claim.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

#include "core/uuid.h"
#include "library/files.h"
#include "library/outside_temporaries.h"
#include "library/paths.h"
#include "library/staged_moves.h"
#include "platform/platform.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// The prefixes of the staging folders operations make in the data folder; each is followed by a
// UUID, so the user's own names never match.
constexpr std::string_view kStagingPrefixes[] = {".jqv-stage-", ".jqv-copy-", ".jqv-initialize-"};

bool named(std::string_view name, std::string_view prefix) {
  return name.starts_with(prefix) && is_uuid_text(name.substr(prefix.size()));
}

std::mutex g_claim_mutex;
int g_claim_fd = -1;
fs::path g_claimed;

// The write temps still to look for: the folders not read yet, and the moment of the claim. Every
// temp this process writes is made after it, so only older ones can be a killed run's.
struct TempSweep {
  std::vector<fs::path> folders;
  platform::FileTime claimed;
};
TempSweep g_sweep;
std::atomic<bool> g_sweep_left{false};

void read_for_temps(const fs::path& folder, std::vector<fs::path>& below) {
  std::vector<fs::path> temps;
  (void)platform::list_folder(folder, [&](std::string_view name, platform::EntryKind kind) {
    if (kind == platform::EntryKind::Folder)
      below.push_back(folder / name);
    else if (kind == platform::EntryKind::File && is_write_temp_name(name))
      temps.push_back(folder / name);
  });
  for (const fs::path& temp : temps) platform::remove_file_changed_before(temp, g_sweep.claimed);
}

}  // namespace

void remove_leftovers(const fs::path& data) {
  std::error_code ec;
  std::vector<fs::path> staging;
  for (fs::directory_iterator it(data, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (std::string_view prefix : kStagingPrefixes)
      if (named(name, prefix)) staging.push_back(it->path());
    std::error_code type_error;
    if (it->is_regular_file(type_error) && !it->is_symlink(type_error) && is_write_temp_name(name))
      staging.push_back(it->path());
  }
  for (const fs::path& path : staging) {
    // A killed import or restore may have moved part of its staging into the library.
    if (fs::is_directory(fs::symlink_status(path, ec))) roll_back_staged_moves(data, path);
    fs::remove_all(path, ec);  // a link is removed as a link
  }
  remove_outside_leftovers(data);
}

Status claim_library() {
  std::lock_guard<std::mutex> lock(g_claim_mutex);
  QUORIN_ASSIGN(fs::path data, data_dir());
  if (g_claim_fd >= 0 && g_claimed == data) return {};
  std::error_code ec;
  fs::create_directories(data, ec);
  if (ec) return AppError::io(ec);
  QUORIN_ASSIGN(std::optional<int> held,
                platform::try_lock_file(data / std::string(kLibraryLockFile)));
  if (!held) return AppError::message(std::string(kLibraryInUse));
  // Another data folder (only tests switch): the old one is let go.
  if (g_claim_fd >= 0) platform::release_file_lock(g_claim_fd);
  g_claim_fd = *held;
  g_claimed = data;
  remove_leftovers(data);
  g_sweep = {};
  if (auto now = platform::touch_change_time(g_claim_fd))
    g_sweep = {{data / std::string(kLibraryFolderName), data / std::string(kTrashFolderName)},
               *now};
  g_sweep_left = !g_sweep.folders.empty();
  return {};
}

bool sweep_write_temps(size_t folders) {
  std::lock_guard<std::mutex> lock(g_claim_mutex);
  for (size_t i = 0; i < folders && !g_sweep.folders.empty(); ++i) {
    fs::path folder = std::move(g_sweep.folders.back());
    g_sweep.folders.pop_back();
    read_for_temps(folder, g_sweep.folders);  // a link is never read
  }
  g_sweep_left = !g_sweep.folders.empty();
  return g_sweep_left;
}

bool write_temps_left() { return g_sweep_left; }

}  // namespace quorin
