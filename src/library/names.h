#pragma once
// Name collisions inside a library folder. Names are compared ignoring letter case, as on
// Windows, so a library made here still opens on a case-insensitive file system.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quorin {

namespace fs = std::filesystem;

// Unicode case folding (full), for comparing names.
std::string fold_case(std::string_view text);

// True when the folder holds an entry whose name equals `name` ignoring case and that can be
// examined (links followed: a link whose target is missing counts as free).
bool child_name_taken(const fs::path& folder, std::string_view name);

// The first free name among base, "base 2", "base 3", … (no upper bound). Creates nothing.
std::string unique_child_name(const fs::path& folder, const std::string& base);

// A folder's names read once, for an operation that picks many names in one folder: it adds each
// entry it makes, so a free name costs a look-up instead of a listing of the folder.
class FolderNames {
 public:
  explicit FolderNames(const fs::path& folder);
  // As child_name_taken.
  bool taken(std::string_view name) const;
  // An entry of exactly this name exists, whatever it is (a dangling link too).
  bool has_entry(std::string_view name) const;
  // As unique_child_name.
  std::string unique(const std::string& base) const;
  // Records an entry made in the folder (one that exists).
  void add(const std::string& name);

 private:
  std::unordered_set<std::string> entries_;
  std::unordered_set<std::string> folded_;  // the folded names of the entries that can be examined
};

// The FolderNames of each folder an operation touches, each read on first use.
class FolderNamesCache {
 public:
  FolderNames& in(const fs::path& folder) {
    auto it = folders_.find(folder.native());
    if (it == folders_.end()) it = folders_.emplace(folder.native(), FolderNames(folder)).first;
    return it->second;
  }

 private:
  std::unordered_map<std::string, FolderNames> folders_;
};

}  // namespace quorin
