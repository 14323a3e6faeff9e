#pragma once
#include <string>
#include <string_view>

namespace quorin {
// A random version-4 UUID in hyphenated lower-case text (36 characters).
std::string new_uuid_v4();
bool is_uuid_text(std::string_view text);
}  // namespace quorin
