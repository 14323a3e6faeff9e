#pragma once
// Decoding of command arguments by their camelCase keys. A failure is the command layer's answer:
// a message naming the key, the command and the mismatch. A decoded string is moved out of the
// arguments, not copied (it may be a note's whole text): each key is decoded once.

#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/json.h"

namespace quorin {

class ArgReader {
 public:
  ArgReader(std::string command, Json& args) : command_(std::move(command)), args_(args) {}

  Result<std::string> string(const char* key) const;
  // Absent and null alike mean "absent".
  Result<std::optional<std::string>> optional_string(const char* key) const;
  Result<bool> boolean(const char* key) const;
  // Absent and null alike mean "absent".
  Result<std::optional<bool>> optional_boolean(const char* key) const;
  Result<std::vector<std::string>> string_list(const char* key) const;

 private:
  Json* find(const char* key) const;
  AppError invalid(const char* key, const std::string& reason) const;
  AppError missing(const char* key) const;
  std::string command_;
  Json& args_;
};

}  // namespace quorin
