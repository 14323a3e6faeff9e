#include "shell/shell_app.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QStyleHints>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "shell/asset_scheme.h"
#include "shell/bridge.h"
#include "shell/command_thread.h"
#include "shell/local_file_scheme.h"
#include "shell/shell_services.h"
#include "shell/shell_window.h"
#include "lifecycle/lifecycle.h"

namespace quorin::shell {
namespace {

QString read_resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("missing built-in resource " + path.toStdString());
  return QString::fromUtf8(file.readAll());
}

QString js_string_body(const std::string& text) {
  // Labels and the key are plain ASCII; escape what could end the literal all the same.
  QString out;
  for (QChar c : QString::fromStdString(text)) {
    if (c == '"' || c == '\\' || c < QChar(0x20) || c == QChar(0x2028) || c == QChar(0x2029))
      out += QString::asprintf("\\u%04x", c.unicode());
    else
      out += c;
  }
  return out;
}

// The web view's own storage (local storage, caches) lives under the application name
// "quorinnote-editor", beside the data folder and never in it, so the local-file protocol cannot
// reach it.
QString profile_storage_dir() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         "/QtWebEngine/QuorinNoteEditor";
}

QString profile_cache_dir() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
         "/QtWebEngine/QuorinNoteEditor";
}

// The engine reads the caret's blink once, when a page's contents are made. The editor draws
// the caret of its text itself, at the desktop's rate and only while the user is at work; the
// engine's caret under it is transparent, and it must not blink, since a transparent caret that
// blinks still makes the window compose a frame at each blink. The page blinks the caret of its
// other fields itself, by its colour, on the same schedule (ui/app/fieldCarets.ts).
class EngineCaretStill {
 public:
  EngineCaretStill() : desktop_ms_(QGuiApplication::styleHints()->cursorFlashTime()) {
    QGuiApplication::styleHints()->setCursorFlashTime(0);
  }
  ~EngineCaretStill() { QGuiApplication::styleHints()->setCursorFlashTime(desktop_ms_); }
  EngineCaretStill(const EngineCaretStill&) = delete;
  EngineCaretStill& operator=(const EngineCaretStill&) = delete;
  int desktop_ms() const { return desktop_ms_; }

 private:
  int desktop_ms_;
};

}  // namespace

AnswerBatch::AnswerBatch(ShellWindow& window, QString token)
    : window_(&window), token_(std::move(token)) {}

bool AnswerBatch::add(int id, bool ok, std::string& json, QByteArray& stored,
                      const std::string& keep_key, bool same) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return false;
  answers_.push_back({id, ok, std::move(json), std::move(stored), keep_key, same});
  return true;
}

void AnswerBatch::close() {
  std::vector<BatchedAnswer> answers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    answers.swap(answers_);
  }
  if (answers.empty()) return;
  QPointer<ShellWindow> target = window_;
  ShellWindow* w = target.data();
  if (!w) return;
  QMetaObject::invokeMethod(
      w,
      [target, token = token_, answers = std::move(answers)] {
        if (target) target->deliver_answers(token, answers);
      },
      Qt::QueuedConnection);
}

Answer answer_to(ShellWindow& window, QString token, int id, std::shared_ptr<AnswerBatch> batch,
                 std::optional<KeptRequest> keep) {
  QPointer<ShellWindow> target(&window);
  // The store lives as long as the program, past the command thread that may answer.
  AnswerStore* store = &window.app().answers();
  return [target, token, id, batch, keep, store, label = window.label()](bool ok, Json value) {
    // Converted here, on the answering thread, so the event loop only passes the text on. A large
    // answer is copied once, into the bytes the page reads (a whole listing is megabytes), and
    // the value let go at once.
    std::string json;
    QByteArray stored;
    if (value.is_binary()) {
      const auto& bytes = value.get_binary();
      if (qsizetype(bytes.size()) >= kStoredAnswerMin)
        stored = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
      else
        json.assign(bytes.begin(), bytes.end());
    } else {
      json = to_compact_json(value);
      if (qsizetype(json.size()) >= kStoredAnswerMin) {
        stored = QByteArray::fromStdString(json);
        json = std::string();
      }
    }
    value = Json();
    const bool large = !stored.isNull();
    const std::string keep_key = keep && ok && large ? keep->key : std::string();
    const bool same =
        !keep_key.empty() &&
        store->same_as_kept(label, token, *keep,
                            std::string_view(stored.constData(), size_t(stored.size())));
    if (same) stored = QByteArray();
    if (batch && batch->add(id, ok, json, stored, keep_key, same)) return;
    QString text;
    if (!same && !large) text = QString::fromStdString(json);
    ShellWindow* w = target.data();
    if (!w) return;
    QMetaObject::invokeMethod(
        w,
        [target, token, id, ok, text, stored, keep_key, same] {
          if (!target) return;
          if (same)
            target->deliver_same(token, id);
          else
            target->deliver_answer(token, id, ok, text, stored, keep_key);
        },
        Qt::QueuedConnection);
  };
}

ShellApp::ShellApp(AppConfig config, std::string key, ShellHooks hooks)
    : config_(std::move(config)),
      key_(std::move(key)),
      hooks_(std::move(hooks)),
      first_listing_(config_.windows.front().label) {
  // While the web engine starts: the library check, then the main page's first listing (as long
  // as the engine takes on a large library). The rest of the setup waits for the page (start).
  // The look for a killed run's temporary files in every folder waits for the moments no command
  // is queued.
  commands_ = std::make_unique<CommandThread>([] { return sweep_leftovers_step(); });
  if (hooks_.check_library) commands_->post([this] { hooks_.check_library(); });
  commands_->post([this] { first_listing_.read(*this); });
  profile_ = new QWebEngineProfile(QStringLiteral("QuorinNoteEditor"), this);
  profile_->setPersistentStoragePath(profile_storage_dir());
  profile_->setCachePath(profile_cache_dir());
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile_->installUrlSchemeHandler(
      kAssetScheme, new AssetSchemeHandler(QByteArray::fromStdString(config_.csp), answers_, this));
  profile_->installUrlSchemeHandler(kLocalFileScheme, new LocalFileSchemeHandler(this));
  QWebEngineSettings* settings = profile_->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);

  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { accepting_ = false; });
}

ShellApp::~ShellApp() {
  accepting_ = false;
  commands_.reset();  // the running command finishes; its answer finds no window
  for (ShellWindow* w : windows()) delete w;  // pages go before their profile
}

void ShellApp::start() {
  ShellWindow* first = nullptr;
  for (const auto& w : config_.windows) {
    ShellWindow* made = create_window(w, QString::fromStdString(w.url));
    if (!first) first = made;
  }
  if (!hooks_.setup || !first) return;
  // The tray is made on the event loop, which serves the page's first requests while it loads:
  // the setup runs once the first page has loaded, after the commands it sent meanwhile.
  auto posted = std::make_shared<bool>(false);
  connect(first->page(), &QWebEnginePage::loadFinished, this, [this, posted] {
    if (std::exchange(*posted, true)) return;
    commands_->post([this] { hooks_.setup(*this); });
  });
}

ShellWindow* ShellApp::create_window(const WindowConfig& wc, const QString& url) {
  static const QString templ = read_resource(QStringLiteral(":/shell/bridge.js"));
  static const QString channel_js = read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  EngineCaretStill still_caret;
  QString script = templ;
  script.replace(QStringLiteral("// @QWEBCHANNEL_JS@"), channel_js)
      .replace(QStringLiteral("@QUORIN_KEY@"), js_string_body(key_))
      .replace(QStringLiteral("@QUORIN_LABEL@"), js_string_body(wc.label))
      .replace(QStringLiteral("@QUORIN_PLATFORM@"), QStringLiteral("linux"))
      .replace(QStringLiteral("@QUORIN_CARET_BLINK_MS@"),
               QString::number(std::max(0, still_caret.desktop_ms())))
      .replace(QStringLiteral("@QUORIN_TEST_HOOKS@"),
               hooks_.extra_command ? QStringLiteral("on") : QStringLiteral("off"));

  auto* w = new ShellWindow(*this, wc.label, profile_, script);
  w->setWindowTitle(QString::fromStdString(wc.title.empty() ? config_.product_name : wc.title));
  w->resize(wc.width, wc.height);
  w->setMinimumSize(wc.min_width, wc.min_height);
  if (!wc.resizable) w->setFixedSize(wc.width, wc.height);
  windows_[wc.label] = w;
  refresh_labels();
  w->load(QUrl(QStringLiteral("quorin://app/")).resolved(url));
  if (wc.visible) {
    if (wc.fullscreen)
      w->showFullScreen();
    else if (wc.maximized)
      w->showMaximized();
    else
      w->show();
    if (wc.focus) {
      w->raise();
      w->activateWindow();
    }
  }
  return w;
}

std::vector<std::string> ShellApp::window_labels() const {
  std::lock_guard<std::mutex> lock(labels_mutex_);
  return labels_;
}

void ShellApp::refresh_labels() {
  std::vector<std::string> labels;
  for (const auto& [label, w] : windows_)
    if (w) labels.push_back(label);
  std::lock_guard<std::mutex> lock(labels_mutex_);
  labels_ = std::move(labels);
}

ShellWindow* ShellApp::window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

std::vector<ShellWindow*> ShellApp::windows() const {
  std::vector<ShellWindow*> out;
  for (const auto& [label, w] : windows_)
    if (w) out.push_back(w.data());
  return out;
}

void ShellApp::emit(const std::string& event, const std::vector<std::string>& to,
                    const Json& payload) {
  QString name = QString::fromStdString(event);
  QString text = QString::fromStdString(to_compact_json(payload));
  QMetaObject::invokeMethod(
      this,
      [this, name, text, to] {
        for (const auto& label : to)
          if (ShellWindow* w = window(label)) w->push_event(name, text);
      },
      Qt::QueuedConnection);
}

Status ShellApp::run_on_main_thread(const std::string& label,
                                    std::function<void(ShellWindow&)> task) {
  if (!accepting_) return AppError::message("the event loop no longer takes tasks");
  QMetaObject::invokeMethod(
      this,
      [this, label, task = std::move(task)] {
        ShellWindow* w = window(label);
        if (!w || !w->page()) return;
        task(*w);
      },
      Qt::QueuedConnection);
  return {};
}

Status ShellApp::destroy_window(const std::string& label) {
  if (!accepting_) return AppError::message("the event loop no longer takes tasks");
  QMetaObject::invokeMethod(
      this,
      [this, label] {
        if (ShellWindow* w = window(label)) w->close_now();
      },
      Qt::QueuedConnection);
  return {};
}

void ShellApp::show_main_window() {
  ShellWindow* w = window("main");
  if (!w) {
    auto all = windows();
    if (all.empty()) return;
    w = all.front();
  }
  w->show();
  w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  w->raise();
  w->activateWindow();
}

bool ShellApp::close_requested(ShellWindow& window) {
  return hooks_.close_requested && hooks_.close_requested(*this, window.label());
}

void ShellApp::window_closed(ShellWindow& window) {
  windows_.erase(window.label());
  refresh_labels();
  lifecycle().window_gone(*this, window.label());
  if (windows_.empty())
    QMetaObject::invokeMethod(
        this, [this] { request_exit(std::nullopt); }, Qt::QueuedConnection);
}

void ShellApp::request_exit(std::optional<int> code) {
  if (hooks_.exit_requested && hooks_.exit_requested(*this, code)) return;
  QCoreApplication::exit(code.value_or(0));
}

void ShellApp::serve(ShellWindow& window, const std::string& service, Json args, Answer answer) {
  if (service == "invoke") return invoke(window, std::move(args), std::move(answer));
  serve_window_op(window, service, args, std::move(answer));
}

void ShellApp::after_queued_commands(std::function<void()> task) {
  commands_->post(std::move(task));
}

void ShellApp::invoke(ShellWindow& window, Json args, Answer answer) {
  if (!args.is_object() || !args.contains("command") || !args["command"].is_string())
    return answer(false, Json("invoke needs a command name"));
  const std::string name = args["command"].get<std::string>();
  // Moved, never copied, on its way to the handler: it may hold a note's text twice.
  Json command_args = args.contains("args") ? std::move(args["args"]) : Json(nullptr);
  if (hooks_.extra_command &&
      hooks_.extra_command(*this, window.label(), name, command_args, answer))
    return;

  const bool listed_at_start = first_listing_.claim(window.label(), name, command_args);
  auto dispatch = [this, label = window.label(), name, command_args = std::move(command_args),
                   answer, listed_at_start]() mutable {
    if (listed_at_start)
      if (auto value = first_listing_.take(name)) return answer(true, std::move(*value));
    if (!dispatch_command({*this, label}, name, std::move(command_args), answer))
      answer(false, Json(command_not_found_text(name)));
  };
  if (runs_on_command_thread(name))
    commands_->post(std::move(dispatch));
  else
    dispatch();
}

void ShellApp::serve_window_op(ShellWindow& window, const std::string& service, const Json& args,
                               Answer answer) {
  if (service == "windows.create") {
    auto created = create_content_window(*this, args);
    if (!created.ok()) return answer(false, Json(created.error().text()));
    WindowConfig wc = std::move(created).value();
    std::string url = wc.url;
    create_window(wc, QString::fromStdString(url));
    return answer(true, Json(nullptr));
  }
  if (service == "windows.list") return answer(true, Json(window_labels()));
  if (service == "windows.close") {
    std::string label = window.label();
    if (args.is_object() && args.contains("label") && args["label"].is_string())
      label = args["label"].get<std::string>();
    ShellWindow* target = this->window(label);
    if (!target) return answer(false, Json("no window is labelled `" + quoted_prefix(label) + "`"));
    answer(true, Json(nullptr));  // answered first: closing may end this very page
    target->close();
    return;
  }
  if (service == "windows.minimize") {
    window.showMinimized();
    return answer(true, Json(nullptr));
  }
  if (service == "windows.setFullscreen") {
    bool on = args.is_object() && args.value("on", false);
    if (on)
      window.showFullScreen();
    else
      window.showNormal();
    return answer(true, Json(nullptr));
  }
  if (service == "windows.isFullscreen") return answer(true, Json(window.isFullScreen()));
  if (service == "windows.startDragging") {
    QWindow* handle = window.windowHandle();
    if (!handle || !handle->startSystemMove())
      return answer(false, Json("the window system cannot move this window"));
    return answer(true, Json(nullptr));
  }
  if (service == "dialog.open") return open_file_dialog(window, args, std::move(answer));
  if (service == "dialog.save") return save_file_dialog(window, args, std::move(answer));
  if (service == "openExternal") return open_external(args, std::move(answer));
  answer(false, Json("unknown shell service `" + quoted_prefix(service) + "`"));
}

}  // namespace quorin::shell
