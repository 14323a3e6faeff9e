// The shell side of the close handshake, the tray and the window operations they use.
//
// Threads: the handshake runs on the event loop (close requests, exit requests, finish_close, tray
// events). The preference commands run on the command thread and reach the tray through on_loop,
// which waits for the event loop but gives up when the loop stops taking tasks, so the shutdown
// (which joins the command thread) never waits for a command that waits for the loop.

#include "shell/app_hooks.h"

#include <QApplication>
#include <QThread>
#include <chrono>
#include <future>
#include <memory>

#include "app/setup_app.h"
#include "shell/shell_window.h"
#include "lifecycle/lifecycle.h"

namespace quorin::shell {

void install_app_hooks(ShellHooks& hooks) {
  hooks.close_requested = [](AppHandle& app, const std::string& label) {
    app.lifecycle().handle_close_requested(app, label);
    return true;  // always held back: the window closes only through finish_close
  };
  hooks.exit_requested = [](AppHandle& app, std::optional<int> code) {
    return app.lifecycle().handle_exit_requested(app, code) == ExitDecision::Prevent;
  };
  hooks.check_library = [] { check_library_at_start(); };
  hooks.setup = [](AppHandle& app) { setup_app(app); };
}

template <class T>
Result<T> ShellApp::on_loop(std::function<Result<T>()> task) {
  if (QThread::currentThread() == thread()) return task();
  auto loop_gone = [] { return AppError::message("the event loop no longer takes tasks"); };
  if (!accepting_) return loop_gone();
  auto done = std::make_shared<std::promise<Result<T>>>();
  auto result = done->get_future();
  QMetaObject::invokeMethod(
      this, [done, task = std::move(task)] { done->set_value(task()); }, Qt::QueuedConnection);
  while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (!accepting_) return loop_gone();
  return result.get();
}
template Result<void> ShellApp::on_loop<void>(std::function<Result<void>()>);
template Result<bool> ShellApp::on_loop<bool>(std::function<Result<bool>()>);

Status ShellApp::emit_to(const std::string& event, const std::string& label, const Json& payload) {
  QString name = QString::fromStdString(event);
  QString text = QString::fromStdString(to_compact_json(payload));
  return on_loop<void>([this, name, text, label]() -> Status {
    ShellWindow* w = window(label);
    if (!w) return AppError::message("no window is labelled `" + label + "`");
    w->push_event(name, text);
    return {};
  });
}

// Runs a window operation on the event loop; fails when there is no such window.
template <class T, class F>
static Result<T> with_window(ShellApp& app, const std::string& label, F op) {
  ShellWindow* w = app.window(label);
  if (!w) return AppError::message("no window is labelled `" + label + "`");
  return op(*w);
}

Status ShellApp::show_window(const std::string& label) {
  return on_loop<void>([this, label] {
    return with_window<void>(*this, label, [](ShellWindow& w) -> Status {
      w.setVisible(true);
      return {};
    });
  });
}

Status ShellApp::hide_window(const std::string& label) {
  return on_loop<void>([this, label] {
    return with_window<void>(*this, label, [](ShellWindow& w) -> Status {
      w.hide();
      return {};
    });
  });
}

Status ShellApp::focus_window(const std::string& label) {
  return on_loop<void>([this, label] {
    return with_window<void>(*this, label, [](ShellWindow& w) -> Status {
      w.raise();
      w.activateWindow();
      return {};
    });
  });
}

Status ShellApp::unminimize_window(const std::string& label) {
  return on_loop<void>([this, label] {
    return with_window<void>(*this, label, [](ShellWindow& w) -> Status {
      w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
      return {};
    });
  });
}

Result<bool> ShellApp::is_window_visible(const std::string& label) {
  // Qt counts a minimized window as visible, as the toggle wants.
  return on_loop<bool>([this, label] {
    return with_window<bool>(*this, label,
                             [](ShellWindow& w) -> Result<bool> { return w.isVisible(); });
  });
}

Status ShellApp::request_exit(int code) {
  if (!accepting_) return AppError::message("the event loop no longer takes tasks");
  QMetaObject::invokeMethod(
      this, [this, code] { request_exit(std::optional<int>(code)); }, Qt::QueuedConnection);
  return {};
}

}  // namespace quorin::shell
