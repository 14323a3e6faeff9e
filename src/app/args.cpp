/*
 * Turns the values of one request's JSON object into typed handler arguments, reading them in
 * place. Each public getter looks its key up through the same finder, checks the JSON type and
 * returns either the value or an error that names the key and the command. Strings leave the
 * object by move, so the reader changes the request it was given.
 */
#include "app/args.h"

namespace quorin {

// A const method can hand out a mutable pointer because args_ is a reference.
Json* ArgReader::find(const char* key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

AppError ArgReader::invalid(const char* key, const std::string& reason) const {
  return AppError::message("invalid args `" + std::string(key) + "` for command `" + command_ +
                           "`: " + reason);
}

AppError ArgReader::missing(const char* key) const {
  return invalid(key, "command " + command_ + " missing required key " + key);
}

namespace {
std::string mismatch(const Json& found, const char* expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + expected;
}
}  // namespace

Result<std::string> ArgReader::string(const char* key) const {
  Json* value = find(key);
  if (!value) return missing(key);
  if (!value->is_string()) return invalid(key, mismatch(*value, "a string"));
  // The key stays behind with a moved-from string, so a second read would pass the type check with
  // unspecified text.
  return std::move(value->get_ref<std::string&>());
}

Result<std::optional<std::string>> ArgReader::optional_string(const char* key) const {
  Json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return invalid(key, mismatch(*value, "a string"));
  return std::optional<std::string>(std::move(value->get_ref<std::string&>()));
}

Result<bool> ArgReader::boolean(const char* key) const {
  Json* value = find(key);
  if (!value) return missing(key);
  if (!value->is_boolean()) return invalid(key, mismatch(*value, "a boolean"));
  return value->get<bool>();
}

Result<std::optional<bool>> ArgReader::optional_boolean(const char* key) const {
  Json* value = find(key);
  if (!value || value->is_null()) return std::optional<bool>{};
  if (!value->is_boolean()) return invalid(key, mismatch(*value, "a boolean"));
  return std::optional<bool>(value->get<bool>());
}

Result<std::vector<std::string>> ArgReader::string_list(const char* key) const {
  Json* value = find(key);
  if (!value) return missing(key);
  if (!value->is_array()) return invalid(key, mismatch(*value, "a sequence"));
  std::vector<std::string> out;
  for (auto& element : *value) {
    // One bad element fails the whole list: ["a", 3] is reported under the list's key, after "a"
    // was already moved out.
    if (!element.is_string()) return invalid(key, mismatch(element, "a string"));
    out.push_back(std::move(element.get_ref<std::string&>()));
  }
  return out;
}

}  // namespace quorin
