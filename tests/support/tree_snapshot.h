#pragma once
// The whole content of a folder tree as a map from relative path to bytes ("/" for folders), for
// asserting that an operation changed nothing, or exactly what it should.

#include <filesystem>
#include <map>
#include <string>

namespace quorin::test {

using TreeSnapshot = std::map<std::string, std::string>;

TreeSnapshot snapshot_tree(const std::filesystem::path& root);

}  // namespace quorin::test
