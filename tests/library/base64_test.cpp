/*
 * Checks the base64 and SHA-256 helpers on fixed strings, with no library folder or driver.
 */
#include "library/base64.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
  // The lengths leave zero, one or two bytes after the last group of three. The explicit 3 keeps
  // the leading NUL from ending the string.
  for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                            std::string("foob"), std::string("\0\xff\x10", 3)}) {
    std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64_decode_strict(text), bytes) << text;
  }
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
}

TEST(Base64, StrictDecodingRefusesEveryNonCanonicalText) {
  // "Zm9vYh==" differs from the valid "Zm9vYg==" only in bits that padding leaves unused; they
  // must be zero.
  for (const char* bad : {"Zm9vYg", "Zm9vYg=", "Zm9v\nYg==", "Zm9v Yg==", "Zm9vYh==", "Zm9=Yg==",
                          "Zm9vY===", "Zg=a", "Zm8-", "Zm9vYmE_", "===="})
    EXPECT_EQ(base64_decode_strict(bad), std::nullopt) << bad;
  EXPECT_EQ(base64_decode_strict("Zm8="), "fo");
}

TEST(Sha256, IsLowerCaseHex) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace quorin
