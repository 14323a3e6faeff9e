#pragma once
// Unguessable names (the command key, the paths of kept answers) from the system's generator:
// the first UUID of a process sets up OpenSSL's generator, which took 7-120 ms on a busy machine,
// on the event loop while the first large answer waited.

#include <string>

#include "platform/platform.h"

namespace quorin::shell {

inline std::string random_hex(size_t bytes) {
  std::string raw(bytes, '\0');
  platform::fill_random(raw.data(), raw.size());
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : raw) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace quorin::shell
