#pragma once
// Decoding of command arguments by their camelCase keys, with the command layer's failure texts.

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace quorin {

// One decode: the value, or the failure text to answer with.
template <class T>
struct Decoded {
  std::optional<T> value;
  std::string failure;
  bool ok() const { return value.has_value(); }
};

class ArgReader {
 public:
  ArgReader(std::string command, const Json& args) : command_(std::move(command)), args_(args) {}

  Decoded<std::string> string(const char* key) const;
  // Absent and null alike mean "absent".
  Decoded<std::optional<std::string>> optional_string(const char* key) const;
  Decoded<bool> boolean(const char* key) const;
  Decoded<std::vector<std::string>> string_list(const char* key) const;

 private:
  const Json* find(const char* key) const;
  std::string frame(const char* key, const std::string& reason) const;
  std::string missing(const char* key) const;
  std::string command_;
  const Json& args_;
};

}  // namespace quorin
