/*
 * Reads typed values out of a command's JSON arguments. A reader method looks its key up through
 * find and returns either the value or a failure text, which frame prefixes with the key and the
 * command's name. Types are not converted: the number 1 is refused as a boolean.
 */
#include "lib/args.h"

namespace quorin {

// The pointer leads into args_, which is held by reference, so the caller's JSON must outlive the
// reader's use.
const Json* ArgReader::find(const char* key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

std::string ArgReader::frame(const char* key, const std::string& reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason;
}

std::string ArgReader::missing(const char* key) const {
  return frame(key, "command " + command_ + " missing required key " + key);
}

namespace {
std::string mismatch(const Json& found, const char* expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + expected;
}
}  // namespace

Decoded<std::string> ArgReader::string(const char* key) const {
  const Json* value = find(key);
  if (!value) return {std::nullopt, missing(key)};
  // A key that is present but null ends here as a type mismatch, not as a missing key.
  if (!value->is_string()) return {std::nullopt, frame(key, mismatch(*value, "a string"))};
  return {value->get<std::string>(), {}};
}

Decoded<std::optional<std::string>> ArgReader::optional_string(const char* key) const {
  const Json* value = find(key);
  // The outer optional holds an empty inner one, so ok() is true; a bare nullopt would read as a
  // failure.
  if (!value || value->is_null()) return {std::optional<std::string>{}, {}};
  if (!value->is_string()) return {std::nullopt, frame(key, mismatch(*value, "a string"))};
  return {std::optional<std::string>(value->get<std::string>()), {}};
}

Decoded<bool> ArgReader::boolean(const char* key) const {
  const Json* value = find(key);
  if (!value) return {std::nullopt, missing(key)};
  if (!value->is_boolean()) return {std::nullopt, frame(key, mismatch(*value, "a boolean"))};
  return {value->get<bool>(), {}};
}

Decoded<std::vector<std::string>> ArgReader::string_list(const char* key) const {
  const Json* value = find(key);
  if (!value) return {std::nullopt, missing(key)};
  if (!value->is_array()) return {std::nullopt, frame(key, mismatch(*value, "a sequence"))};
  std::vector<std::string> out;
  for (const auto& element : *value) {
    // One element of another type fails the whole list; an empty array gives an empty list.
    if (!element.is_string()) return {std::nullopt, frame(key, mismatch(element, "a string"))};
    out.push_back(element.get<std::string>());
  }
  return {std::move(out), {}};
}

}  // namespace quorin
