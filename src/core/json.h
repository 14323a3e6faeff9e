#pragma once
// JSON reading and writing as the back end does it everywhere.
// Reading is strict: no byte-order mark, no duplicate keys, nothing but white space after the
// value. Writing keeps key order (ordered_json); the pretty form is the one every side file uses.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.h"

namespace quorin {

using Json = nlohmann::ordered_json;

// Arrays and objects nest at most this deep; a deeper value is refused with "recursion limit
// exceeded", since copying or destroying it would overflow the stack.
inline constexpr size_t kMaxJsonDepth = 128;

// Parses exactly one JSON value. Errors are AppError::Json with " at line L column C".
Result<Json> parse_json_strict(std::string_view bytes);

// A parsed document that remembers where each of its values lies in the text, so that an error
// about a value's shape (wrong type, out of range, a missing field, a wrong length) is placed by
// line and column like a syntax error. It keeps no view of the text.
class JsonDocument {
 public:
  const Json& root() const { return root_; }

  // An error about the value itself (wrong type, out of range): placed at the last byte of a
  // scalar, or just before an array's or object's opening bracket.
  AppError error_at(const Json& value, std::string description) const;
  // An error about what an array or object lacks or holds too many of: placed just before its
  // closing bracket.
  AppError error_at_end(const Json& container, std::string description) const;

  struct Span {
    size_t start = 0;  // offset of the first byte
    size_t end = 0;  // offset after the last byte
  };

 private:
  friend Result<JsonDocument> parse_json_document(std::string_view bytes);
  std::pair<size_t, size_t> line_column(size_t consumed) const;
  const Span* span_of(const Json& value) const;

  Json root_;
  std::vector<Span> spans_;  // every value in document order (pre-order)
  std::vector<size_t> newlines_;  // offsets of the text's line feeds
};

// parse_json_strict that keeps the values' places in the text (the general reader of large files
// the program validates itself, such as backups).
Result<JsonDocument> parse_json_document(std::string_view bytes);

// Two-space indent, "key": value, [] for an empty list, non-ASCII unescaped, lower-case \u escapes,
// no line break after the closing brace.
std::string to_pretty_json(const Json& value);

// The compact form of replies, backups and one-line metadata.
std::string to_compact_json(const Json& value);

// An answer that is JSON text already written (a large listing kept as text), carried as a binary
// value so that nothing converts it again.
Json json_text_value(std::string_view text);
// The compact JSON text of an answer: a json_text_value's text as it is, any other value written.
std::string answer_json_text(const Json& value);

// JSON text written straight into a json_text_value's bytes, so that a large answer (a whole
// listing is megabytes) is not copied into one afterwards.
class JsonTextOut {
 public:
  void reserve(size_t bytes) { bytes_.reserve(bytes); }
  size_t size() const { return bytes_.size(); }
  JsonTextOut& operator+=(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  JsonTextOut& operator+=(char c) {
    bytes_.push_back(static_cast<std::uint8_t>(c));
    return *this;
  }
  // The json_text_value of what was written; the writer is empty afterwards.
  Json take() { return Json::binary(std::move(bytes_)); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// How a JSON value is described in a type mismatch ("integer `5`", "string \"x\"", "map" …).
std::string describe_json_value(const Json& value);

}  // namespace quorin
