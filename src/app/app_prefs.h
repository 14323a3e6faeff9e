#pragma once
// The preferences in "app-prefs.json" in the data folder. Reading never fails: a missing,
// unreadable or faulty file gives the defaults. The language text is kept as the file says it;
// only the commands restrict it to "zh-CN" and "en".

#include <string>
#include <string_view>

#include "core/app_error.h"

namespace quorin {

inline constexpr std::string_view kAppPrefsFileName = "app-prefs.json";

struct AppPrefs {
  bool menu_bar_icon_enabled = true;
  std::string language = "zh-CN";
  bool operator==(const AppPrefs&) const = default;
};

// An object with the keys "menuBarIconEnabled" and "language" (missing keys take their defaults,
// other keys are skipped), or an array of at most two values in that order. Anything else, a
// duplicated key or a value of the wrong type included, gives both defaults.
AppPrefs parse_app_prefs(std::string_view bytes);

// The file's text: the pretty form, keys in field order.
std::string app_prefs_text(const AppPrefs& prefs);

AppPrefs load_app_prefs();

// Creates the data folder when missing and writes the file atomically.
Status save_app_prefs(const AppPrefs& prefs);

}  // namespace quorin
