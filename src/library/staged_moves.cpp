/*
 * Lets moves out of a staging folder be undone from the disk alone. StagedMoves::record writes the
 * from and to paths into the staging folder and syncs it, which has to come before the first move;
 * finish deletes that list once the moves may stand. roll_back_staged_moves acts just on a list it
 * finds, so after finish, or without a record, it does nothing.
 */
#include "library/staged_moves.h"

#include <algorithm>
#include <string>

#include "core/json.h"
#include "library/files.h"
#include "library/paths.h"
#include "platform/platform.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// True when `path` lies strictly below `folder`, both absolute and without "." or "..".
bool strictly_below(const fs::path& path, const fs::path& folder) {
  if (!path.is_absolute()) return false;
  for (const fs::path& part : path)
    if (part == "." || part == "..") return false;
  // Whole path parts are compared: for the folder /d/s, /d/s/a is below it, while /d/sx and /d/s
  // itself are not.
  auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end() && rest != path.end();
}

bool exists_here(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

Result<StagedMoves> StagedMoves::record(const fs::path& staging,
                                        const std::vector<StagedMove>& moves) {
  Json list = Json::array();
  for (const auto& [from, to] : moves) list.push_back(Json::array({from.string(), to.string()}));
  QUORIN_TRY(write_atomic(staging / std::string(kStagedMovesFile), to_compact_json(list)));
  QUORIN_TRY(platform::sync_dir(staging));
  return StagedMoves(staging);
}

Status StagedMoves::finish() {
  std::error_code ec;
  fs::remove(staging_ / std::string(kStagedMovesFile), ec);
  if (ec) return AppError::io(ec);
  return platform::sync_dir(staging_);
}

void roll_back_staged_moves(const fs::path& data, const fs::path& staging) {
  auto bytes = read_file_bytes(staging / std::string(kStagedMovesFile));
  if (!bytes.ok()) return;
  auto list = parse_json_strict(*bytes);
  if (!list.ok() || !list->is_array()) return;
  const fs::path library = data / std::string(kLibraryFolderName),
                 trash = data / std::string(kTrashFolderName);
  std::vector<StagedMove> moves;
  for (const Json& move : *list) {
    // One bad entry cancels the roll back before anything has moved, since the moves start after
    // the whole list has passed.
    if (!move.is_array() || move.size() != 2 || !move[0].is_string() || !move[1].is_string())
      return;
    fs::path from(move[0].get<std::string>()), to(move[1].get<std::string>());
    if (!strictly_below(from, staging) ||
        !(strictly_below(to, library) || strictly_below(to, trash)))
      return;
    moves.emplace_back(std::move(from), std::move(to));
  }
  // Last move first, as a later target may lie inside a folder that an earlier move put there.
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
    const auto& [from, to] = *it;
    if (exists_here(from) || !exists_here(to)) continue;  // not moved yet
    std::error_code ignored;
    fs::create_directories(from.parent_path(), ignored);
    static_cast<void>(platform::rename_no_replace(to, from));
  }
}

}  // namespace quorin
