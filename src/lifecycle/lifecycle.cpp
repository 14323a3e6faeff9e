/*
 * Tracks two handshakes under one mutex: a map from window label to the request id of its own
 * close, and one optional quit with the set of labels still to answer. Both are recorded before
 * the event is sent, so an answer that arrives at once finds its request. Successful quit answers,
 * destroyed windows and gone pages all go through confirm_quit_locked, and the caller that empties
 * the set runs exit_app after releasing the lock.
 */
#include "lifecycle/lifecycle.h"

#include <cstdlib>
#include <vector>

#include "core/uuid.h"

namespace quorin {

Json save_before_close_payload(bool quit, const std::string& request_id) {
  Json payload = Json::object();
  payload["quit"] = quit;
  payload["requestId"] = request_id;
  return payload;
}

void exit_app(AppHandle& app) {
  if (!app.request_exit(0).ok()) std::exit(0);
}

void Lifecycle::handle_close_requested(AppHandle& app, const std::string& label) {
  std::string id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second id for the same window would make the answer to the first one stale, so repeats are
    // dropped.
    if (quit_request_ || pending_closes_.contains(label)) return;
    id = new_uuid_v4();
    pending_closes_[label] = id;
  }
  if (app.emit_to(std::string(kSaveBeforeCloseEvent), label, save_before_close_payload(false, id))
          .ok())
    return;
  // Not asked, so not waited for: the next close request of the window starts afresh.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pending_closes_.find(label);
  // The lock was free during the send, so the entry may have been answered or replaced meanwhile;
  // only the one with this id is removed.
  if (it != pending_closes_.end() && it->second == id) pending_closes_.erase(it);
}

void Lifecycle::begin_quit(AppHandle& app) {
  std::vector<std::string> labels;
  std::string id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_request_) return;
    labels = app.window_labels();
    id = new_uuid_v4();
    quit_request_ = QuitRequest{id, std::set<std::string>(labels.begin(), labels.end())};
    // Nobody to ask: the quit is complete as it starts.
    if (labels.empty()) exit_allowed_ = true;
  }
  if (labels.empty()) {
    exit_app(app);
    return;
  }
  for (const auto& label : labels) {
    (void)app.show_window(label);
    if (app.emit_to(std::string(kSaveBeforeCloseEvent), label, save_before_close_payload(true, id))
            .ok())
      continue;
    // A window that cannot be asked abandons the quit; the ones not reached yet are left alone.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The ids are compared because this quit may have been abandoned and another begun during
      // the sends.
      if (quit_request_ && quit_request_->request_id == id) quit_request_.reset();
    }
    cancel_everywhere(app);
    return;
  }
}

ExitDecision Lifecycle::handle_exit_requested(AppHandle& app, std::optional<int> code) {
  if (exit_allowed()) return ExitDecision::Allow;
  if (app.window_labels().empty()) return ExitDecision::Allow;
  ExitDecision decision = code == kRestartExitCode ? ExitDecision::Allow : ExitDecision::Prevent;
  // The restart code passes, but the pages are still asked to save while the program ends.
  begin_quit(app);
  return decision;
}

Status Lifecycle::finish_close(AppHandle& app, const std::string& label, bool quit,
                               const std::string& request_id, bool success) {
  if (!success) {
    // A failure abandons the quit and the caller's own close, whatever id it carries.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_request_.reset();
      pending_closes_.erase(label);
    }
    cancel_everywhere(app);
    return {};
  }
  if (quit) {
    bool completed = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // An answer left over from an abandoned quit must not count towards the current one.
      if (quit_request_ && quit_request_->request_id == request_id)
        completed = confirm_quit_locked(label);
    }
    if (completed) exit_app(app);
    return {};
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_closes_.find(label);
    if (it == pending_closes_.end() || it->second != request_id) return {};
    // The entry goes before the window does, so if destroying it fails, the next close request can
    // ask the page again.
    pending_closes_.erase(it);
  }
  QUORIN_TRY(app.destroy_window(label));
  window_gone(app, label);
  return {};
}

void Lifecycle::window_gone(AppHandle& app, const std::string& label) {
  bool completed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_closes_.erase(label);
    completed = confirm_quit_locked(label);
  }
  if (completed) exit_app(app);
}

void Lifecycle::page_gone(AppHandle& app, const std::string& label) {
  bool completed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    completed = confirm_quit_locked(label);
  }
  if (completed) exit_app(app);
}

bool Lifecycle::exit_allowed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exit_allowed_;
}

bool Lifecycle::confirm_quit_locked(const std::string& label) {
  if (!quit_request_ || exit_allowed_) return false;
  // Erasing a label that is not awaited gives 0, so a repeated answer completes nothing. With {a,
  // b} pending, a leaves {b} and returns false; b then empties the set and goes on.
  if (quit_request_->pending_labels.erase(label) == 0 || !quit_request_->pending_labels.empty())
    return false;
  // Set under the lock before the caller runs exit_app, so a following exit request is allowed and
  // no later call reports completion again.
  exit_allowed_ = true;
  return true;
}

void Lifecycle::cancel_everywhere(AppHandle& app) {
  app.emit(std::string(kCloseCancelledEvent), app.window_labels(), Json(nullptr));
}

Lifecycle& AppHandle::lifecycle() {
  static Lifecycle process_lifecycle;
  return process_lifecycle;
}

}  // namespace quorin
