/*
 * Writes random UUID text and recognises UUID text written in several forms. Both recognisers rely
 * on is_hyphenated, whose digit test decides whether upper case passes; they check the form only,
 * so the version and variant digits may be anything.
 */
#include "core/uuid.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace quorin {

std::string new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  // OpenSSL's generator, seeded by the system, keeps the foundations free of platform calls.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::fputs("no secure randomness for a UUID\n", stderr);
    std::abort();  // nothing sensible can go on
  }
  // The high four bits become 4, the version: 0xAB turns into 0x4B, so the third group starts with
  // 4.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // The top two bits become binary 10, the variant: 0xFF turns into 0xBF, so the fourth group
  // starts with 8, 9, a or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes land at text offsets 8, 13, 18 and 23, where is_hyphenated
    // expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_hex(char c) { return is_lower_hex(c) || (c >= 'A' && c <= 'F'); }

bool is_hyphenated(std::string_view text, bool (*digit)(char)) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? text[i] != '-' : !digit(text[i])) return false;
  }
  return true;
}

}  // namespace

bool is_uuid_text(std::string_view text) { return is_hyphenated(text, is_lower_hex); }

bool is_uuid_text_any_form(std::string_view text) {
  if (is_hyphenated(text, is_hex)) return true;
  if (text.size() == 32) {
    for (char c : text)
      if (!is_hex(c)) return false;
    return true;
  }
  // 38 is 36 plus two braces, which substr drops.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    return is_hyphenated(text.substr(1, 36), is_hex);
  constexpr std::string_view urn = "urn:uuid:";
  // 45 is the 9-character prefix plus 36; the prefix must be lower case even though the digits
  // need not be.
  return text.size() == 45 && text.starts_with(urn) &&
         is_hyphenated(text.substr(urn.size()), is_hex);
}

}  // namespace quorin
