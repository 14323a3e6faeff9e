#pragma once
#include <string>
#include <string_view>

namespace quorin {
// A random version-4 UUID in hyphenated lower-case text (36 characters).
std::string new_uuid_v4();
// The text new_uuid_v4 writes: hyphenated 8-4-4-4-12 with lower-case hex digits. The program's own
// temporary names carry it and are recognised by it alone.
bool is_uuid_text(std::string_view text);
// UUID text in any standard form, hex digits in either case: hyphenated, 32 digits, hyphenated in
// braces, or "urn:uuid:" and the hyphenated form. For ids that others may have written.
bool is_uuid_text_any_form(std::string_view text);
}  // namespace quorin
