/*
 * Converts bytes to and from Base64 text with one encoder and one strict decoder, and hashes bytes
 * to hexadecimal text. Decoding looks up each character in a table built at compile time. The
 * optional-returning decoder wraps the one that fills a caller's buffer, so both accept the same
 * texts.
 */
#include "library/base64.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

namespace quorin {
namespace {

constexpr std::array<int8_t, 256> decoding_table() {
  std::array<int8_t, 256> table{};
  // Bytes outside the alphabet keep -1, which the decoder reads as 0xFF; real values stop at 63,
  // so bit 0x80 marks only invalid characters.
  for (auto& v : table) v = -1;
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr auto kDecode = decoding_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Every started group of three bytes takes four characters: 4 bytes give 4 * (6 / 3) = 8.
  // EVP_EncodeBlock also writes a terminating zero, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock writes standard padded Base64 without line breaks.
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool base64_decode_strict_into(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  if (text.empty()) return true;
  // Reading the second-to-last character is in range, since the text holds at least four here.
  // "TQ==" has padding 2, so the output is 4 / 4 * 3 - 2 = 1 byte.
  size_t padding = text.back() != '=' ? 0 : text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(text.size() / 4 * 3 - padding);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  auto value = [](unsigned char c) {
    return static_cast<uint32_t>(static_cast<uint8_t>(kDecode[c]));
  };
  // Whole groups of four characters; an invalid one has the high bit set in its table value.
  const size_t groups = text.size() / 4 - (padding ? 1 : 0);
  for (size_t g = 0; g < groups; ++g, in += 4, o += 3) {
    uint32_t a = value(in[0]), b = value(in[1]), c = value(in[2]), d = value(in[3]);
    if ((a | b | c | d) & 0x80) return false;  // "=" inside the text, white space, anything else
    uint32_t bits = a << 18 | b << 12 | c << 6 | d;
    o[0] = static_cast<unsigned char>(bits >> 16);
    o[1] = static_cast<unsigned char>(bits >> 8);
    o[2] = static_cast<unsigned char>(bits);
  }
  if (padding == 0) return true;
  // The last group: two or three characters, then padding; the bits left over must be zero.
  uint32_t a = value(in[0]), b = value(in[1]), c = padding == 1 ? value(in[2]) : 0;
  if ((a | b | c) & 0x80) return false;
  uint32_t bits = a << 18 | b << 12 | c << 6;
  o[0] = static_cast<unsigned char>(bits >> 16);
  if (padding == 1) o[1] = static_cast<unsigned char>(bits >> 8);
  // "TQ==" leaves 0x4D0000, whose low 16 bits are zero, so it passes; "TR==" yields the same byte
  // but leaves 0x1000 there and is refused.
  return (bits & (padding == 1 ? 0xFFu : 0xFFFFu)) == 0;
}

std::optional<std::string> base64_decode_strict(std::string_view text) {
  std::string out;
  if (!base64_decode_strict_into(text, out)) return std::nullopt;
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half goes first, so 0xAF becomes "af".
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return out;
}

}  // namespace quorin
