#pragma once
// What the command handlers need of the running application: its windows and its events.
// The Qt shell implements it for the program; the command driver implements it headless.
// Every member may be called from any thread (the shell posts to its event loop itself).

#include <string>
#include <vector>

#include "lib/app_error.h"
#include "lib/json.h"

namespace quorin {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Labels of the windows that exist now.
  virtual std::vector<std::string> window_labels() const = 0;

  // Sends an event to each listed window; a page receives only events addressed to its window.
  virtual void emit(const std::string& event, const std::vector<std::string>& to, const Json& payload) = 0;
};

// The failure of a handler that needs the window system where there is none (the command driver).
inline AppError no_window_system() { return AppError::message("window system not available"); }

}  // namespace quorin
