/*
 * Walks a tree and records file bytes by relative path, so two states compare with ==; a root that
 * cannot be opened gives an empty map, and an error midway ends the walk.
 */
#include "support/tree_snapshot.h"

#include "support/temp_home.h"

namespace quorin::test {

TreeSnapshot snapshot_tree(const std::filesystem::path& root) {
  TreeSnapshot out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string relative = it->path().lexically_relative(root).string();
    if (relative == ".library.lock") continue;  // made by the first library command, holds nothing
    out[relative] = it->is_directory() ? "/" : read_file(it->path());
  }
  return out;
}

}  // namespace quorin::test
