#pragma once
// An application handle with windows, a tray and an event loop made of records, for the tray,
// preference and close-handshake tests. Every call that reaches it is written to `log` as one
// line; request ids are written as #1, #2, ... in the order they first appear.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "lifecycle/lifecycle.h"

namespace quorin::test {

class FakeApp : public AppHandle {
 public:
  explicit FakeApp(std::vector<std::string> windows = {"main"});

  struct Window {
    std::string label;
    bool visible = true;
    bool minimized = false;
    bool focused = false;
  };

  std::vector<std::string> window_labels() const override;
  void emit(const std::string& event, const std::vector<std::string>& to,
            const Json& payload) override;
  Status emit_to(const std::string& event, const std::string& label, const Json& payload) override;
  Status show_window(const std::string& label) override;
  Status hide_window(const std::string& label) override;
  Status focus_window(const std::string& label) override;
  Status unminimize_window(const std::string& label) override;
  Result<bool> is_window_visible(const std::string& label) override;
  // Like the shell: the destroyed window is gone, and the last one gone asks the loop to exit.
  Status destroy_window(const std::string& label) override;
  Status request_exit(int code) override;
  bool has_tray_host() override { return tray_host; }
  bool has_tray_icon() override { return tray.has_value(); }
  Status create_tray_icon(const TrayMenuTexts& texts) override;
  void remove_tray_icon() override;
  Lifecycle& lifecycle() override { return life; }

  void open_window(const std::string& label);
  // The window disappears without a destroy call (its page is gone), as the shell reports it.
  void drop_window(const std::string& label);
  Window* window(const std::string& label);
  // The exit request as the event loop sends it; logs "exit-request CODE|none: allow|prevent".
  ExitDecision exit_request(std::optional<int> code);
  // The id written as #n, or a fresh id for "#new".
  std::string id(const std::string& name);

  std::vector<std::string> log;
  std::vector<Window> windows;
  std::set<std::string> unreachable;  // emit_to fails for these
  std::set<std::string> undestroyable;  // destroy_window fails for these
  std::set<std::string> failing_window_calls;  // show/hide/focus/unminimize/visible fail for these
  bool tray_host = true;  // without one, creation fails as the shell's does
  std::optional<std::string> tray_failure;
  std::optional<TrayMenuTexts> tray;
  std::optional<int> exited;  // the code of the exit request that passed
  Lifecycle life;

 private:
  std::string name_of(const std::string& id);
  std::vector<std::string> ids_;
};

}  // namespace quorin::test
