#pragma once
// The running desktop application: its windows, the web-view profile, the routing of the pages'
// requests and the delivery of events. It is the AppHandle of the command handlers.
//
// Threads: windows, pages, dialogs and every shell service live on the event loop (the main
// thread). The synchronous commands run one at a time on the command thread; finish_close and the
// asynchronous commands are handed to the dispatcher from the event loop (the latter run their
// bodies on the blocking pool). Answers and events from other threads are posted back to the
// event loop. The event loop never waits for the storage lock, nor for the command thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "core/json.h"
#include "app/dispatcher.h"
#include "shell/answer_store.h"
#include "shell/app_config.h"
#include "app/first_listing.h"

class QSystemTrayIcon;
class QWebEngineProfile;

namespace quorin::shell {

class CommandThread;
class ShellApp;
class ShellWindow;

struct ShellHooks {
  // Called once each on the command thread: the library check as the shell starts, before any
  // command, while the event loop starts the web engine; the rest of the setup (the tray) once
  // the first page has loaded, after the commands it sent meanwhile.
  std::function<void()> check_library;
  std::function<void(AppHandle&)> setup;
  // A window's close request (title bar, system keys, windows.close). Returns true when the close
  // is held back; without a hook the window closes.
  std::function<bool(AppHandle&, const std::string& label)> close_requested;
  // An exit request with its code (the last window closed, or the application asked to end).
  // Returns true when the exit is held back; without a hook the program exits.
  std::function<bool(AppHandle&, std::optional<int> code)> exit_requested;
  // Commands compiled only into test builds; returns true when it took the command. Its presence
  // also marks the pages' shell object as the test build's (testHooks).
  std::function<bool(ShellApp&, const std::string& window, const std::string& command,
                     const Json& args, Answer answer)>
      extra_command;
};

class ShellApp : public QObject, public AppHandle {
  Q_OBJECT
 public:
  ShellApp(AppConfig config, std::string key, ShellHooks hooks);
  ~ShellApp() override;

  const AppConfig& config() const { return config_; }
  const std::string& key() const { return key_; }
  AnswerStore& answers() { return answers_; }

  // Creates the configured windows; the setup hook is queued on the command thread once the first
  // one's page has loaded (the library check and the first listing are queued before).
  void start();

  // AppHandle; callable from any thread.
  std::vector<std::string> window_labels() const override;
  void emit(const std::string& event, const std::vector<std::string>& to,
            const Json& payload) override;
  Status destroy_window(const std::string& label) override;
  Status print_window_to_pdf(const std::string& window, const std::filesystem::path& file,
                             const PdfPageLayout& layout,
                             PdfPrintDone done) override;  // pdf_print.cpp
  // The close handshake's and the tray's window operations (app_hooks.cpp, tray_icon.cpp).
  Status emit_to(const std::string& event, const std::string& label, const Json& payload) override;
  Status show_window(const std::string& label) override;
  Status hide_window(const std::string& label) override;
  Status focus_window(const std::string& label) override;
  Status unminimize_window(const std::string& label) override;
  Result<bool> is_window_visible(const std::string& label) override;
  Status request_exit(int code) override;
  bool has_tray_host() override;
  bool has_tray_icon() override;
  Status create_tray_icon(const TrayMenuTexts& texts) override;
  void remove_tray_icon() override;

  // Hands a task to the event loop, which runs it with the window between other events; the task
  // must not block. When the window or its page is gone by then, the task is dropped without
  // running. Fails only when the event loop no longer takes tasks. Callable from any thread.
  Status run_on_main_thread(const std::string& label, std::function<void(ShellWindow&)> task);

  // Event loop only.
  ShellWindow* window(const std::string& label) const;
  std::vector<ShellWindow*> windows() const;
  void show_main_window();
  // The tray icon, when there is one (event loop only).
  QSystemTrayIcon* tray_icon() const;
  // Passes an exit request through the exit hook; exits unless it is held back.
  void request_exit(std::optional<int> code);

  // From the bridge, on the event loop: one request of a page.
  void serve(ShellWindow& window, const std::string& service, Json args, Answer answer);
  // Runs the task on the command thread once the commands handed to it so far are done.
  void after_queued_commands(std::function<void()> task);
  // From the window, on the event loop.
  bool close_requested(ShellWindow& window);
  void window_closed(ShellWindow& window);

 private:
  // Runs the task on the event loop and waits for it (at once when already there).
  template <class T>
  Result<T> on_loop(std::function<Result<T>()> task);
  ShellWindow* create_window(const WindowConfig& config, const QString& url);
  void invoke(ShellWindow& window, Json args, Answer answer);
  void serve_window_op(ShellWindow& window, const std::string& service, const Json& args,
                       Answer answer);
  void refresh_labels();

  AppConfig config_;
  std::string key_;
  ShellHooks hooks_;
  AnswerStore answers_;
  QWebEngineProfile* profile_ = nullptr;
  FirstListing first_listing_;
  std::unique_ptr<CommandThread> commands_;
  std::map<std::string, QPointer<ShellWindow>> windows_;
  mutable std::mutex labels_mutex_;
  std::vector<std::string> labels_;
  std::atomic<bool> accepting_{true};
  QPointer<QSystemTrayIcon> tray_;
};

// The answers to one batch of a page's requests that are given before it closes reach the page as
// one signal; later ones go alone. Callable from any thread.
class AnswerBatch {
 public:
  AnswerBatch(ShellWindow& window, QString token);
  // Takes the answer's text (a large one's as `stored`); false, leaving it to the caller to send
  // alone, once the batch is closed.
  bool add(int id, bool ok, std::string& json, QByteArray& stored, const std::string& keep_key = {},
           bool same = false);
  // Sends what was gathered and lets later answers go alone.
  void close();

 private:
  QPointer<ShellWindow> window_;
  QString token_;
  std::mutex mutex_;
  bool open_ = true;
  std::vector<BatchedAnswer> answers_;
};

// A posted answer: runs on the event loop and reaches the page only while the window exists.
// With `keep`, a large answer equal to the one the page holds is sent as "the same" only.
Answer answer_to(ShellWindow& window, QString token, int id,
                 std::shared_ptr<AnswerBatch> batch = nullptr,
                 std::optional<KeptRequest> keep = std::nullopt);

}  // namespace quorin::shell
