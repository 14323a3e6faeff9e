/*
 * Joins one web view to the program: commands' answers and events go out as signals of the bridge,
 * which the page reaches over a web channel. Events wait in a numbered queue until the page
 * reports each one handled. Answers carry the token of the document that asked, and those for a
 * replaced document are dropped. page_ready links the two paths: it opens the event flow, retires
 * the previous token and sends the queue again. Closing depends on the same state, since the page
 * is consulted only while page_alive_ is true.
 */
#include "shell/shell_window.h"

#include <QCloseEvent>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "shell/answer_store.h"
#include "shell/asset_scheme.h"
#include "shell/bridge.h"
#include "shell/shell_app.h"
#include "lifecycle/lifecycle.h"

namespace quorin::shell {
namespace {

bool own_origin(const QUrl& url) {
  return url.scheme() == kAssetScheme && url.host() == kAssetHost;
}

}  // namespace

ShellPage::ShellPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

// The main frame gets the program's own origin and nothing else, so about:blank is refused there
// though a subframe may load it.
bool ShellPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  if (own_origin(url)) return true;
  // Frames the page builds itself (the printable page, previews) carry no address of their own.
  if (!is_main_frame)
    return url.scheme() == "about" || url.scheme() == "blob" || url.scheme() == "data";
  return false;
}

void ShellPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                         const QString&) {}

ShellWindow::ShellWindow(ShellApp& app, std::string label, QWebEngineProfile* profile,
                         const QString& script)
    : app_(app), label_(std::move(label)) {
  // Qt deletes the window after an accepted close, so it must live on the heap and no pointer to
  // it may be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  page_ = new ShellPage(profile, this);
  bridge_ = new Bridge(*this);
  channel_ = new QWebChannel(page_);
  // Registered before the page gets the channel, so the object is there when the page's script
  // first asks for it.
  channel_->registerObject(QStringLiteral("bridge"), bridge_);
  page_->setWebChannel(channel_);

  QWebEngineScript injected;
  injected.setName(QStringLiteral("quorin-shell"));
  injected.setSourceCode(script);
  // Runs before the page's own scripts and, in the main world, shares their globals; an isolated
  // world would hide from them what it defines.
  injected.setInjectionPoint(QWebEngineScript::DocumentCreation);
  injected.setWorldId(QWebEngineScript::MainWorld);
  injected.setRunsOnSubFrames(false);
  page_->scripts().insert(injected);
  setPage(page_);

  // A successful load changes nothing here: page_alive_ turns true in page_ready, once the bridge
  // is connected.
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (!ok) page_alive_ = false;
  });
  // A crashed or killed page is loaded again; until it has come back the window closes directly.
  connect(page_, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
            page_alive_ = false;
            connected_ = false;
            app_.lifecycle().page_gone(app_,
                                       label_);  // a quit does not wait for a page that is gone
            // Queued, so the reload starts from the event loop after this signal has been handled;
            // with page_ as context, the call is dropped if the page is destroyed first.
            if (!closing_)
              QMetaObject::invokeMethod(
                  page_, [this] { page_->triggerAction(QWebEnginePage::Reload); },
                  Qt::QueuedConnection);
          });
}

// Queued even when sent at once, because only event_handled removes an entry. Two events pushed
// before the page connects get numbers 1 and 2 and go out in that order from page_ready.
void ShellWindow::push_event(const QString& event, const QString& payload_json) {
  unhandled_.push_back({++next_seq_, event, payload_json});
  if (connected_) Q_EMIT bridge_->delivered(next_seq_, event, payload_json);
}

void ShellWindow::page_ready(const QString& token) {
  connected_ = true;
  page_alive_ = true;
  // The first document finds token_ empty, so nothing is retired; when "b" follows "a", "a" is
  // retired. The same token again only repeats the unhandled events.
  if (token != token_) {
    if (!token_.isEmpty()) retired_tokens_.insert(token_);
    token_ = token;
    app_.answers().drop_window(label_, token_);
  }
  for (const auto& e : unhandled_) Q_EMIT bridge_->delivered(e.seq, e.event, e.payload);
}

void ShellWindow::deliver_answer(const QString& token, int id, bool ok, const QString& text,
                                 const QByteArray& stored, const std::string& keep_key) {
  if (retired_tokens_.contains(token)) return;
  // Null, not empty, marks an answer without stored bytes: an empty but non-null array still goes
  // through the store.
  if (stored.isNull())
    Q_EMIT bridge_->answered(token, id, ok, text);
  else
    Q_EMIT bridge_->answerStored(token, id, ok,
                                 app_.answers().put(label_, token, stored, keep_key));
}

void ShellWindow::deliver_same(const QString& token, int id) {
  if (retired_tokens_.contains(token)) return;
  Q_EMIT bridge_->answerSame(token, id);
}

void ShellWindow::deliver_answers(const QString& token, const std::vector<BatchedAnswer>& answers) {
  if (retired_tokens_.contains(token)) return;
  // [[id, ok, value], …], a large answer as [id, ok, null, path] to be read like a single one, and
  // one the page holds already as [id, ok, null, false].
  std::string text = "[";
  // The value in json is spliced in as it is, so it must be valid JSON. Answer 3 with json 7 and a
  // failed answer 4 marked same give [[3,true,7],[4,false,null,false]]. The same mark is tested
  // first, so stored is ignored beside it.
  for (const auto& a : answers) {
    if (text.size() > 1) text += ',';
    text += '[' + std::to_string(a.id) + (a.ok ? ",true," : ",false,");
    if (a.same)
      text += "null,false]";
    else if (a.stored.isNull())
      text += a.json + ']';
    else
      text +=
          "null,\"" + app_.answers().put(label_, token, a.stored, a.keep_key).toStdString() + "\"]";
  }
  text += ']';
  Q_EMIT bridge_->answeredMany(token, QString::fromStdString(text));
}

// Events may be reported in any order; an unknown or repeated number changes nothing.
void ShellWindow::event_handled(int seq) {
  for (auto it = unhandled_.begin(); it != unhandled_.end(); ++it) {
    if (it->seq == seq) {
      unhandled_.erase(it);
      return;
    }
  }
}

void ShellWindow::close_now() {
  // Set first, because close() runs closeEvent before it returns.
  force_close_ = true;
  close();
}

void ShellWindow::closeEvent(QCloseEvent* event) {
  if (!force_close_ && page_alive_ && app_.close_requested(*this)) {
    event->ignore();
    return;
  }
  // Set before the teardown below, so a page process that ends from here on is not reloaded.
  closing_ = true;
  event->accept();
  app_.answers().drop_window(label_);
  app_.window_closed(*this);
}

void ShellWindow::resizeEvent(QResizeEvent* event) {
  QWebEngineView::resizeEvent(event);
  Q_EMIT bridge_->resized();
}

}  // namespace quorin::shell
