#include "shell/run_app.h"

#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWebEngineUrlScheme>
#include <cstdio>
#include <exception>
#include <optional>

#include "shell/app_hooks.h"
#include "shell/asset_scheme.h"
#include "shell/local_file_scheme.h"
#include "shell/random_hex.h"
#include "shell/scene_graph.h"
#include "shell/single_instance.h"
#include "shell/start_check.h"
#include "platform/platform.h"

namespace quorin::shell {
namespace {

// Builds the configuration on a thread with an 8 MiB stack and waits for it. A fault while
// building it ends the process with code 101.
AppConfig build_config() {
  std::optional<AppConfig> config;
  std::string fault;
  QThread* thread = QThread::create([&] {
    try {
      config = generate_context();
    } catch (const std::exception& e) {
      fault = e.what();
    } catch (...) {
      fault = "unknown fault";
    }
  });
  thread->setStackSize(8u << 20);
  thread->start();
  if (!thread->isRunning() && !thread->isFinished()) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::abort();
  }
  thread->wait();
  delete thread;
  if (!config) {
    std::fprintf(stderr, "failed to build the application configuration: %s\n", fault.c_str());
    std::exit(101);
  }
  return std::move(*config);
}

void register_schemes() {
  QWebEngineUrlScheme app(kAssetScheme);
  app.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  app.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
               QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(app);

  QWebEngineUrlScheme files(kLocalFileScheme);
  files.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  files.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(files);
}

// Adds a switch to the engine's flags unless the user's own flags already name it.
void add_engine_flag(const QByteArray& name, const QByteArray& value = {}) {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.contains(name)) return;
  flags.append(flags.isEmpty() ? "" : " ").append(name);
  if (!value.isEmpty()) flags.append('=').append(value);
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void set_engine_flags() {
  // The pages mirror unsaved drafts into local storage on every keystroke; by default the engine
  // writes it to disk only 5 s after a change, so a crash could lose that much typing. This makes
  // it 1 s (the pages keep a copy of that last second in IndexedDB).
  add_engine_flag("--enable-aggressive-domstorage-flushing");
  // A page that wakes now and then (the 2.5 s check, the clock) keeps the script engine's idle
  // memory reducer running full collections without end: about half the idle CPU of a window.
  // Collections still run as the heap grows.
  // The young generation stays at 1 MiB a half: the start's allocations otherwise grow it to
  // several, which the window then keeps while it sits idle.
  // Without the reducer, what a large piece of work leaves (the whole tree's listing at the start,
  // tens of MiB at 100,000 notes) stays until the heap grows again, which at rest is never: with
  // the engine's collection function exposed, a page asks for one collection once such work is
  // done.
  add_engine_flag("--js-flags", "--no-memory-reducer,--max-semi-space-size=1,--expose-gc");
  // The engine adds this variable (with this value) on the main thread while it starts, when the
  // library check already runs on its own thread. Adding a variable can move the environment and
  // free the old array under a concurrent getenv (OpenSSL's configuration, the time zone): a crash
  // at start. Put there now, while the process has one thread, the engine's write replaces the
  // value in place.
  if (!qEnvironmentVariableIsSet("force_s3tc_enable")) qputenv("force_s3tc_enable", "true");
}

// The engine reports its graphics set-up and passing faults of its GPU process (a context lost and
// made again) to the terminal, none of which a user can act on. QUORIN_ENGINE_LOG=1 lets them
// through; QT_LOGGING_RULES and the engine's own --log-level still override this.
void quiet_engine() {
  if (qEnvironmentVariable("QUORIN_ENGINE_LOG") == QStringLiteral("1")) return;
  add_engine_flag("--log-level", "3");  // fatal errors only
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

}  // namespace

int run_app(int argc, char** argv, decltype(ShellHooks::extra_command) extra_command) {
  if (auto problem = start_problem(read_start_facts())) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return 1;
  }
  // The program takes no arguments. Qt and its web engine would read some of them (a platform
  // that does not exist aborts the process), so none reaches them.
  for (int i = 1; i < argc; ++i)
    std::fprintf(stderr, "QuorinNoteEditor takes no arguments; ignored: %s\n", argv[i]);
  int qt_argc = 1;
  platform::return_large_freed_blocks();

  // The per-process key, then the handlers, in the order the program relies on.
  std::string key = random_hex(32);
  ShellHooks hooks;
  install_app_hooks(hooks);
  hooks.extra_command = std::move(extra_command);

  AppConfig config = build_config();

  register_schemes();
  set_engine_flags();
  quiet_engine();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(qt_argc, argv);
  // Qt keeps per-application files under the application name: never the data folder's own name.
  QApplication::setApplicationName(QStringLiteral("quorinnote-editor"));
  QApplication::setApplicationDisplayName(QString::fromStdString(config.product_name));
  QApplication::setApplicationVersion(QString::fromStdString(config.version));
  QApplication::setDesktopFileName(QString::fromStdString(config.identifier));
  QApplication::setQuitOnLastWindowClosed(false);  // the shell decides, through the exit hook

  SingleInstance instance;
  if (!instance.acquire()) return 0;
  apply_scene_graph();

  int code;
  {
    ShellApp shell(std::move(config), std::move(key), std::move(hooks));
    instance.on_knock([&shell] { shell.show_main_window(); });
    // A termination signal (logout, shutdown, kill) ends the loop the ordinary way, so the web
    // view's storage is written out; the pages' drafts live there.
    std::unique_ptr<QSocketNotifier> signals;
    if (auto fd = platform::termination_signal_fd(); fd.ok()) {
      signals = std::make_unique<QSocketNotifier>(*fd, QSocketNotifier::Read);
      QObject::connect(signals.get(), &QSocketNotifier::activated,
                       [] { QCoreApplication::exit(0); });
    }
    QTimer::singleShot(0, &shell, [&shell] {
      shell.start();
      // Set once the windows are made: loading the icon first held up the web engine's start
      // by several milliseconds, and the windows take the application's icon when it comes.
      QApplication::setWindowIcon(QIcon(QStringLiteral(":/shell/app-icon.png")));
    });
    code = QApplication::exec();
  }
  return code;
}

}  // namespace quorin::shell
