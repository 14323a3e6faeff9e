#pragma once
// JSON reading and writing as the back end does it everywhere.
// Reading is strict: no byte-order mark, no duplicate keys, nothing but white space after the value.
// Writing keeps key order (ordered_json); the pretty form is the one every side file uses.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_error.h"

namespace quorin {

using Json = nlohmann::ordered_json;

// Arrays and objects nest at most this deep; a deeper value is refused with "recursion limit
// exceeded", since copying or destroying it would overflow the stack.
inline constexpr size_t kMaxJsonDepth = 128;

// Parses exactly one JSON value. Errors are AppError::Json with " at line L column C".
Result<Json> parse_json_strict(std::string_view bytes);

// Two-space indent, "key": value, [] for an empty list, non-ASCII unescaped, lower-case \u escapes,
// no line break after the closing brace.
std::string to_pretty_json(const Json& value);

// The compact form of replies, backups and one-line metadata.
std::string to_compact_json(const Json& value);

// How a JSON value is described in a type mismatch ("integer `5`", "string \"x\"", "map" …).
std::string describe_json_value(const Json& value);

}  // namespace quorin
