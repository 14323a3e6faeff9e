/*
 * Plays the application shell for tests by keeping windows and the tray as plain records. Window
 * and tray actions first check the failure settings a test has filled in, then change the records
 * and append a line to `log`; a refused action returns an error and leaves no line. Losing the
 * last window leads from destroy_window through drop_window and the Lifecycle to an exit request,
 * whose allowed code ends up in `exited`.
 */
#include "support/fake_app.h"

#include <algorithm>

#include "core/uuid.h"

namespace quorin::test {

FakeApp::FakeApp(std::vector<std::string> labels) {
  for (auto& label : labels) windows.push_back({label});
}

std::vector<std::string> FakeApp::window_labels() const {
  std::vector<std::string> out;
  for (const auto& w : windows) out.push_back(w.label);
  return out;
}

// The pointer aims into `windows`, so open_window or drop_window may invalidate it; look the
// window up again afterwards.
FakeApp::Window* FakeApp::window(const std::string& label) {
  auto it = std::find_if(windows.begin(), windows.end(),
                         [&](const Window& w) { return w.label == label; });
  return it == windows.end() ? nullptr : &*it;
}

std::string FakeApp::name_of(const std::string& id) {
  auto it = std::find(ids_.begin(), ids_.end(), id);
  if (it == ids_.end()) {
    // Text that is not a UUID takes no number, so a malformed id shows up in the log as it was
    // sent.
    if (!is_uuid_text(id)) return "not-a-uuid:" + id;
    ids_.push_back(id);
    // push_back may move the storage, so the iterator has to be found again.
    it = ids_.end() - 1;
  }
  return "#" + std::to_string(it - ids_.begin() + 1);
}

std::string FakeApp::id(const std::string& name) {
  if (name == "#new") return new_uuid_v4();
  size_t n = std::stoul(name.substr(1));
  // Undoes name_of: "#2" reads ids_[1], while "#0" or a number not yet given out yields
  // "unknown-#0" and the like. A "#new" id gets a number once emit_to has shown it.
  return n >= 1 && n <= ids_.size() ? ids_[n - 1] : "unknown-" + name;
}

void FakeApp::emit(const std::string& event, const std::vector<std::string>& to,
                   const Json& payload) {
  std::string labels;
  for (const auto& label : to) labels += (labels.empty() ? "" : ",") + label;
  log.push_back("to " + labels + ": " + event + " " + to_compact_json(payload));
}

Status FakeApp::emit_to(const std::string& event, const std::string& label, const Json& payload) {
  if (!window(label) || unreachable.contains(label))
    return AppError::message("cannot reach " + label);
  // The copy lets the log show #1 while the caller's payload keeps the real id.
  Json shown = payload;
  if (shown.is_object() && shown.contains("requestId") && shown["requestId"].is_string())
    shown["requestId"] = name_of(shown["requestId"].get<std::string>());
  emit(event, {label}, shown);
  return {};
}

// `body` is pasted where `w` is known to be non-null, and #name supplies both the log word and the
// error text, such as "show_window failed".
#define WINDOW_CALL(name, body)                                                                \
  Status FakeApp::name(const std::string& label) {                                             \
    Window* w = window(label);                                                                 \
    if (!w || failing_window_calls.contains(label)) return AppError::message(#name " failed"); \
    log.push_back(std::string(#name) + " " + label);                                           \
    body;                                                                                      \
    return {};                                                                                 \
  }
WINDOW_CALL(show_window, w->visible = true)
WINDOW_CALL(hide_window, w->visible = false)
WINDOW_CALL(focus_window, w->focused = true)
WINDOW_CALL(unminimize_window, w->minimized = false)
#undef WINDOW_CALL

Result<bool> FakeApp::is_window_visible(const std::string& label) {
  Window* w = window(label);
  if (!w || failing_window_calls.contains(label)) return AppError::message("visibility unknown");
  return w->visible;
}

Status FakeApp::destroy_window(const std::string& label) {
  if (!window(label) || undestroyable.contains(label))
    return AppError::message("cannot destroy " + label);
  log.push_back("destroy " + label);
  drop_window(label);
  return {};
}

void FakeApp::drop_window(const std::string& label) {
  // The record goes first, so the Lifecycle already sees the window missing when it is told.
  std::erase_if(windows, [&](const Window& w) { return w.label == label; });
  life.window_gone(*this, label);
  if (windows.empty()) exit_request(std::nullopt);
}

void FakeApp::open_window(const std::string& label) { windows.push_back({label}); }

ExitDecision FakeApp::exit_request(std::optional<int> code) {
  ExitDecision decision = life.handle_exit_requested(*this, code);
  bool allow = decision == ExitDecision::Allow;
  log.push_back("exit-request " + (code ? std::to_string(*code) : std::string("none")) + ": " +
                (allow ? "allow" : "prevent"));
  // The first allowed request fixes the code; a request without one is stored as 0.
  if (allow && !exited) exited = code.value_or(0);
  return decision;
}

Status FakeApp::request_exit(int code) {
  // A prevented exit still returns success; the decision is visible in the log.
  exit_request(code);
  return {};
}

Status FakeApp::create_tray_icon(const TrayMenuTexts& texts) {
  if (tray_failure) return AppError::message(*tray_failure);
  if (!tray_host) return AppError::message("无法创建托盘：no tray host");
  tray = texts;
  log.push_back("tray create: " + texts.show + " | " + texts.quit);
  return {};
}

void FakeApp::remove_tray_icon() {
  if (!tray) return;
  tray.reset();
  log.push_back("tray remove");
}

}  // namespace quorin::test
