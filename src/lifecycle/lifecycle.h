#pragma once
// The close and quit handshake. No window closes and the program does not quit before the pages
// concerned have saved: every close request and every exit request is held back, the page is asked
// with "jqv-save-before-close" {quit, requestId}, and its finish_close answer destroys the window,
// completes the quit or abandons the handshake ("jqv-close-cancelled" to every window).
//
// Threads: the shell calls these from its event loop; finish_close may come from any thread. The
// one mutex guards the bookkeeping only: it is never held while sending an event, showing or
// destroying a window or asking for the exit, so a handler of those calls may re-enter here.
// Nothing under it can fail, so it cannot be left in a broken state.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "core/app_handle.h"
#include "core/json.h"

namespace quorin {

inline constexpr std::string_view kSaveBeforeCloseEvent = "jqv-save-before-close";
inline constexpr std::string_view kCloseCancelledEvent = "jqv-close-cancelled";
// An exit request with this code is never held back.
inline constexpr int kRestartExitCode = 2147483647;

enum class ExitDecision { Allow, Prevent };

class Lifecycle {
 public:
  // A window asked to close. The shell has already held the close back; the window closes only
  // through finish_close.
  void handle_close_requested(AppHandle& app, const std::string& label);

  // Asks every open window to save before the program quits; does nothing while a quit runs.
  void begin_quit(AppHandle& app);

  // The event loop is asked to exit with the code (none: the last window was closed).
  ExitDecision handle_exit_requested(AppHandle& app, std::optional<int> code);

  // The page's answer. Fails only when the window cannot be destroyed.
  Status finish_close(AppHandle& app, const std::string& label, bool quit,
                      const std::string& request_id, bool success);

  // A window was destroyed: it no longer holds up a quit, and a single close of it is forgotten.
  // When it was the last window a quit waited for, the quit completes.
  void window_gone(AppHandle& app, const std::string& label);

  // A window's page is gone (its process ended): the quit no longer waits for it. Its single
  // close stays recorded, so a page loaded again can still answer the request sent to it.
  void page_gone(AppHandle& app, const std::string& label);

  bool exit_allowed() const;

 private:
  struct QuitRequest {
    std::string request_id;
    std::set<std::string> pending_labels;
  };

  // Under the lock: removes the label from the quit's set; true when that completed the quit.
  bool confirm_quit_locked(const std::string& label);
  void cancel_everywhere(AppHandle& app);

  mutable std::mutex mutex_;
  std::optional<QuitRequest> quit_request_;
  std::map<std::string, std::string> pending_closes_;
  bool exit_allowed_ = false;
};

// The payload of "jqv-save-before-close": {"quit": bool, "requestId": text}, in this order.
Json save_before_close_payload(bool quit, const std::string& request_id);

// Asks the event loop to exit with code 0; when it takes no more requests, ends the process
// with code 0 directly.
void exit_app(AppHandle& app);

}  // namespace quorin
