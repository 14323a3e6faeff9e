/*
 * Loads and saves the app's preferences as a small JSON file in the data folder. Loading reports
 * no failure: a missing folder, an unreadable file, bad JSON or a field of the wrong type all give
 * the defaults, and the caller cannot tell which happened. Saving does return its errors, and
 * creates the folder first if needed.
 */
#include "app/app_prefs.h"

#include <filesystem>
#include <optional>

#include "core/json.h"
#include "library/files.h"
#include "library/paths.h"

namespace quorin {
namespace {

// Reads one field; false when the value is there but of the wrong type (null included).
bool read_bool(const Json* value, bool& out) {
  // An absent field succeeds and leaves the default in place.
  if (!value) return true;
  if (!value->is_boolean()) return false;
  out = value->get<bool>();
  return true;
}

bool read_text(const Json* value, std::string& out) {
  if (!value) return true;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

// Accepts an object by key or an array by position: [true] sets the first field and keeps the
// default language, while three elements are refused.
std::optional<AppPrefs> read_record(const Json& value) {
  const Json* enabled = nullptr;
  const Json* language = nullptr;
  if (value.is_object()) {
    if (auto it = value.find("menuBarIconEnabled"); it != value.end()) enabled = &*it;
    if (auto it = value.find("language"); it != value.end()) language = &*it;
  } else if (value.is_array() && value.size() <= 2) {
    if (value.size() > 0) enabled = &value[0];
    if (value.size() > 1) language = &value[1];
  } else {
    return std::nullopt;
  }
  AppPrefs prefs;
  // One field of the wrong type rejects the whole record, so a valid false beside a numeric
  // language is dropped too.
  if (!read_bool(enabled, prefs.menu_bar_icon_enabled) || !read_text(language, prefs.language))
    return std::nullopt;
  return prefs;
}

}  // namespace

AppPrefs parse_app_prefs(std::string_view bytes) {
  auto value = parse_json_strict(bytes);
  if (!value.ok()) return {};
  return read_record(*value).value_or(AppPrefs{});
}

std::string app_prefs_text(const AppPrefs& prefs) {
  Json value = Json::object();
  value["menuBarIconEnabled"] = prefs.menu_bar_icon_enabled;
  value["language"] = prefs.language;
  return to_pretty_json(value);
}

AppPrefs load_app_prefs() {
  auto dir = data_dir();
  if (!dir.ok()) return {};
  auto bytes = read_file_bytes(*dir / kAppPrefsFileName);
  if (!bytes.ok()) return {};
  return parse_app_prefs(*bytes);
}

Status save_app_prefs(const AppPrefs& prefs) {
  QUORIN_ASSIGN(fs::path dir, data_dir());
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return AppError::io(ec);
  return write_atomic(dir / kAppPrefsFileName, app_prefs_text(prefs));
}

}  // namespace quorin
