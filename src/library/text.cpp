#include "library/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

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

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // ASCII runs, eight bytes at a time: most notes and names are mostly ASCII.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // The well-formed sequences of the Unicode standard (no overlong forms, surrogates or
    // values above U+10FFFF), as ICU's U8_NEXT accepts them.
    auto continuation = [&](ptrdiff_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
      return end - p > i && p[i] >= low && p[i] <= high;
    };
    if (c >= 0xC2 && c <= 0xDF) {
      if (!continuation(1)) return false;
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      unsigned char low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
      if (!continuation(1, low, high) || !continuation(2)) return false;
      p += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
      if (!continuation(1, low, high) || !continuation(2) || !continuation(3)) return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

std::string trim_white_space(std::string_view text) {
  size_t start = leading_space_bytes(text);
  text.remove_prefix(start);
  return std::string(text.substr(0, trailing_space_start(text)));
}

std::string trim_white_space_end(std::string_view text) { return std::string(text.substr(0, trailing_space_start(text))); }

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
