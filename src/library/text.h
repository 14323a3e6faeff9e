#pragma once
// Small text rules shared by the store: UTF-8 decoding, Unicode white-space trimming.

#include <string>
#include <string_view>
#include <vector>

namespace quorin {

// Decodes UTF-8 into code points. Returns false for malformed input.
bool decode_utf8(std::string_view text, std::vector<char32_t>& out);
bool is_valid_utf8(std::string_view text);

// Removes characters with the Unicode White_Space property (U+3000 and U+00A0 included) at both
// ends.
std::string trim_white_space(std::string_view text);
// The same as a view into the text.
std::string_view trimmed_view(std::string_view text);
std::string trim_white_space_end(std::string_view text);
std::string_view trimmed_end_view(std::string_view text);

// Replaces every "\r\n" with "\n"; a lone "\r" stays.
std::string normalize_line_endings(std::string_view text);

}  // namespace quorin
