/*
 * Supplies defaults for running without a window system: window calls fail with one shared error,
 * while an exit request succeeds and the tray queries answer no. Only emit_to does real work,
 * through the virtual window_labels and emit that each implementation provides.
 */
#include "core/app_handle.h"

#include <algorithm>

namespace quorin {

Status AppHandle::emit_to(const std::string& event, const std::string& label, const Json& payload) {
  // emit reports no result, so a missing window must be detected beforehand for the caller to get
  // an error.
  auto labels = window_labels();
  if (std::find(labels.begin(), labels.end(), label) == labels.end())
    return AppError::message("window " + label + " not found");
  emit(event, {label}, payload);
  return {};
}

Status AppHandle::show_window(const std::string&) { return no_window_system(); }
Status AppHandle::hide_window(const std::string&) { return no_window_system(); }
Status AppHandle::focus_window(const std::string&) { return no_window_system(); }
Status AppHandle::unminimize_window(const std::string&) { return no_window_system(); }
Result<bool> AppHandle::is_window_visible(const std::string&) { return no_window_system(); }
Status AppHandle::request_exit(int) { return {}; }

bool AppHandle::has_tray_host() { return false; }
bool AppHandle::has_tray_icon() { return false; }
Status AppHandle::create_tray_icon(const TrayMenuTexts&) { return no_window_system(); }
void AppHandle::remove_tray_icon() {}

}  // namespace quorin
