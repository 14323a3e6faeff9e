// The program with commands for the end-to-end tests. Built only with -DQUORIN_TEST_HOOKS=ON, as
// build/quorinnote-editor-test; the program users run never contains them.
//
//   test_fault_holding_lock          a blocking body that ends abnormally while holding the storage
//   lock test_hold_lock {ms}              a blocking body that holds the storage lock for ms
//   milliseconds test_emit {event, to, payload}   emits through the application handle; to is a
//   list of labels,
//                                    "all" or "others" (every window but the caller)
//   test_window_info                 the calling window's title, sizes and state
//   test_idle_work                   {sweeping}: whether the start's look for a killed run's
//                                    temporary files still has folders to read
//   test_destroy_window {label}      closes a window at once, without asking its page
//   test_tray_state, test_tray_click, test_tray_menu   the tray (shell/tray_test_hooks.h)
//   test_dialog_answer {path}        answers the open file dialogs: chooses the path, or cancels
//   (null) test_command_trace               the commands received since the last call, as [window,
//   command]
//                                    pairs in arrival order, with the path third when the command
//                                    names one; the list starts again empty
//
// Its pages' shell object also carries testHooks: true, on which the page exposes its draft store
// to the tests (docs/shell-bridge.md).

#include <QFileDialog>
#include <QLineEdit>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/blocking_pool.h"
#include "shell/run_app.h"
#include "shell/shell_window.h"
#include "shell/tray_test_hooks.h"
#include "app/storage_lock.h"
#include "library/library_claim.h"

namespace {

using quorin::Answer;
using quorin::Json;
using quorin::shell::ShellApp;

// Requests arrive on the main thread only, so the trace needs no lock.
Json command_trace = Json::array();

bool test_command(ShellApp& app, const std::string& window, const std::string& name,
                  const Json& args, Answer answer) {
  if (name == "test_command_trace") {
    Json trace = Json::array();
    trace.swap(command_trace);
    answer(true, trace);
    return true;
  }
  Json entry = Json::array({window, name});
  if (args.is_object() && args.contains("path") && args["path"].is_string())
    entry.push_back(args["path"]);
  command_trace.push_back(std::move(entry));
  if (quorin::shell::tray_test_command(app, name, args, answer)) return true;
  if (name == "test_fault_holding_lock") {
    quorin::spawn_blocking(
        [answer] {
          auto guard = quorin::lock_storage();
          if (!guard.ok()) return answer(false, Json(quorin::error_to_json(guard.error())));
          throw std::runtime_error("injected fault");
        },
        [answer](const std::string& fault) { answer(false, Json(fault)); });
    return true;
  }
  if (name == "test_hold_lock") {
    int ms = args.is_object() && args.contains("ms") && args["ms"].is_number_integer()
                 ? args["ms"].get<int>()
                 : 1000;
    quorin::spawn_blocking(
        [answer, ms] {
          auto guard = quorin::lock_storage();
          if (!guard.ok()) return answer(false, Json(quorin::error_to_json(guard.error())));
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          answer(true, Json(nullptr));
        },
        [answer](const std::string& fault) { answer(false, Json(fault)); });
    return true;
  }
  if (name == "test_emit") {
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string())
      return answer(false, Json("test_emit needs an event")), true;
    std::vector<std::string> to;
    const Json& targets = args.contains("to") ? args["to"] : Json("all");
    if (targets.is_array()) {
      for (const auto& l : targets) to.push_back(l.get<std::string>());
    } else {
      for (const auto& l : app.window_labels())
        if (targets != "others" || l != window) to.push_back(l);
    }
    app.emit(args["event"].get<std::string>(), to,
             args.contains("payload") ? args["payload"] : Json(nullptr));
    answer(true, Json(to));
    return true;
  }
  if (name == "test_destroy_window") {
    std::string label = args.is_object() && args.contains("label") && args["label"].is_string()
                            ? args["label"].get<std::string>()
                            : "";
    quorin::Status closed = app.destroy_window(label);
    answer(closed.ok(), closed.ok() ? Json(nullptr) : Json(closed.error().text()));
    return true;
  }
  if (name == "test_idle_work") {
    // Whether the start's look for a killed run's temporary files is still going on.
    answer(true, Json{{"sweeping", quorin::write_temps_left()}});
    return true;
  }
  if (name == "test_window_info") {
    quorin::shell::ShellWindow* w = app.window(window);
    if (!w) return answer(false, Json("no window")), true;
    Json info = Json::object();
    info["label"] = w->label();
    info["title"] = w->windowTitle().toStdString();
    info["width"] = w->width();
    info["height"] = w->height();
    info["minWidth"] = w->minimumWidth();
    info["minHeight"] = w->minimumHeight();
    info["visible"] = w->isVisible();
    info["fullscreen"] = w->isFullScreen();
    info["minimized"] = w->isMinimized();
    answer(true, info);
    return true;
  }
  if (name == "test_dialog_answer") {
    int answered = 0;
    for (quorin::shell::ShellWindow* w : app.windows()) {
      for (QFileDialog* dialog : w->findChildren<QFileDialog*>()) {
        if (!dialog->isVisible()) continue;
        if (args.is_object() && args.contains("path") && args["path"].is_string()) {
          // Types the path, as a user would; the dialog's own checks then run on accepting.
          if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(QString::fromStdString(args["path"].get<std::string>()));
          QMetaObject::invokeMethod(dialog, "accept");
        } else {
          static_cast<QDialog*>(dialog)->done(QDialog::Rejected);
        }
        ++answered;
      }
    }
    answer(true, Json(answered));
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) { return quorin::shell::run_app(argc, argv, test_command); }
