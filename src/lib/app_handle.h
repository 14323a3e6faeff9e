#pragma once
// What the command handlers need of the running application: its windows and its events.
// The Qt shell implements it for the program; the command driver implements it headless.
// Every member may be called from any thread (the shell posts to its event loop itself).

#include <functional>
#include <string>
#include <vector>

#include "lib/app_error.h"
#include "lib/json.h"

namespace quorin {

// The shell's web view of one window. Only the shell defines it; the core passes it through.
class WindowWebView;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Labels of the windows that exist now.
  virtual std::vector<std::string> window_labels() const = 0;

  // Sends an event to each listed window; a page receives only events addressed to its window.
  virtual void emit(const std::string& event, const std::vector<std::string>& to, const Json& payload) = 0;

  // Hands a task to the event loop, which runs it with the window's web view between other
  // events; the task must not block. When the window or its web view is gone by then, the task is
  // dropped without running. Fails only when the event loop no longer takes tasks.
  virtual Status run_on_main_thread(const std::string& window, std::function<void(WindowWebView&)> task);

  // Closes the window at once, without asking its page (the end of a close handshake).
  virtual Status destroy_window(const std::string& label);
};

// The failure of a handler that needs the window system where there is none (the command driver).
inline AppError no_window_system() { return AppError::message("window system not available"); }

inline Status AppHandle::run_on_main_thread(const std::string&, std::function<void(WindowWebView&)>) {
  return no_window_system();
}
inline Status AppHandle::destroy_window(const std::string&) { return no_window_system(); }

}  // namespace quorin
