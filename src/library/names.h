#pragma once
// Name collisions inside a library folder. Every test asks the file system, so letter case counts
// where the file system tells names apart and not where it does not.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin {

namespace fs = std::filesystem;

// Unicode case folding (full), for sorting names.
std::string fold_case(std::string_view text);

// True when the file system reports an entry of this name in the folder (links followed: a link
// whose target is missing counts as free). The file system decides whether letter case tells two
// names apart.
bool child_name_taken(const fs::path& folder, std::string_view name);

// The first free name among base, "base 2", "base 3", … (no upper bound). Creates nothing.
std::string unique_child_name(const fs::path& folder, const std::string& base);

}  // namespace quorin
