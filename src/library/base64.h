#pragma once
// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line breaks).
// Decoding is strict: only the canonical text of some bytes is accepted (length a multiple of 4,
// exactly the padding needed, no white space, unused low bits zero). OpenSSL's decoder is lenient.

#include <optional>
#include <string>
#include <string_view>

namespace quorin {

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode_strict(std::string_view text);
// The same into a buffer the caller reuses; false (with `out` unspecified) for text that is not
// canonical.
bool base64_decode_strict_into(std::string_view text, std::string& out);

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace quorin
