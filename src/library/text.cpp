#include "library/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <simdjson.h>

#include <cstdint>
#include <cstring>

namespace quorin {
namespace {

// Byte length of the leading and trailing White_Space runs.
size_t leading_space_bytes(std::string_view text) {
  int32_t i = 0, length = static_cast<int32_t>(text.size());
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return static_cast<size_t>(start);
  }
  return text.size();
}

size_t trailing_space_start(std::string_view text) {
  int32_t i = static_cast<int32_t>(text.size());
  while (i > 0) {
    int32_t end = i;
    UChar32 c;
    U8_PREV(text.data(), 0, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return static_cast<size_t>(end);
  }
  return 0;
}

}  // namespace

bool decode_utf8(std::string_view text, std::vector<char32_t>& out) {
  out.clear();
  int32_t i = 0, length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) return false;
    out.push_back(static_cast<char32_t>(c));
  }
  return true;
}

// The SIMD check reads a note's text many times faster than a byte loop; it accepts exactly the
// well-formed sequences (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}

std::string_view trimmed_view(std::string_view text) {
  text.remove_prefix(leading_space_bytes(text));
  return text.substr(0, trailing_space_start(text));
}

std::string trim_white_space(std::string_view text) { return std::string(trimmed_view(text)); }

std::string trim_white_space_end(std::string_view text) {
  return std::string(trimmed_end_view(text));
}

std::string_view trimmed_end_view(std::string_view text) {
  return text.substr(0, trailing_space_start(text));
}

std::string normalize_line_endings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace quorin
