#pragma once
// Name collisions inside a library folder. Names are compared ignoring letter case, as on
// Windows, so a library made here still opens on a case-insensitive file system.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin {

namespace fs = std::filesystem;

// Unicode case folding (full), for comparing names.
std::string fold_case(std::string_view text);

// True when the folder holds an entry whose name equals `name` ignoring case and that can be
// examined (links followed: a link whose target is missing counts as free).
bool child_name_taken(const fs::path& folder, std::string_view name);

// The first free name among base, "base 2", "base 3", … (no upper bound). Creates nothing.
std::string unique_child_name(const fs::path& folder, const std::string& base);

}  // namespace quorin
