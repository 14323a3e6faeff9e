#pragma once
// One window of the program: a web view with its own page, bridge and channel. Everything here runs
// on the event loop.
//
// Events for the window are kept until the page has handled them: they are sent once the page's
// document is connected and sent again to the next document when the page reloads before it
// handled them, so nothing addressed to a window is lost while its page starts or restarts.

#include <QWebEnginePage>
#include <QWebEngineView>
#include <deque>
#include <set>
#include <string>

#include "core/app_handle.h"
#include "shell/answer_store.h"

class QWebChannel;

namespace quorin::shell {

class Bridge;
class ShellApp;

// Keeps the page on the program's own origin: other navigations and pop-ups are refused.
class ShellPage : public QWebEnginePage {
  Q_OBJECT
 public:
  ShellPage(QWebEngineProfile* profile, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override;
};

class ShellWindow : public QWebEngineView {
  Q_OBJECT
 public:
  ShellWindow(ShellApp& app, std::string label, QWebEngineProfile* profile, const QString& script);

  const std::string& label() const { return label_; }
  Bridge& bridge() { return *bridge_; }
  ShellApp& app() { return app_; }

  void push_event(const QString& event, const QString& payload_json);
  void page_ready(
      const QString& token);  // the page's document with this token connected its bridge
  // Sends a command's answer to the document that asked (answer_to).
  void deliver_answer(const QString& token, int id, bool ok, const QString& text,
                      const QByteArray& stored, const std::string& keep_key = {});
  // Tells the page its answer is the very one it holds for the request (KeptRequest).
  void deliver_same(const QString& token, int id);
  void deliver_answers(const QString& token, const std::vector<BatchedAnswer>& answers);
  void event_handled(int seq);

  // True while a page with the shell object runs: only then is a close request held back.
  bool page_alive() const { return page_alive_; }
  // Closes without asking the page.
  void close_now();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct PendingEvent {
    int seq;
    QString event;
    QString payload;
  };
  ShellApp& app_;
  std::string label_;
  ShellPage* page_;
  Bridge* bridge_;
  QWebChannel* channel_;
  std::deque<PendingEvent> unhandled_;
  // Tokens of the documents a later one replaced: their answers are dropped, not kept.
  std::set<QString> retired_tokens_;
  QString token_;
  int next_seq_ = 0;
  bool connected_ = false;
  bool page_alive_ = false;
  bool closing_ = false;
  bool force_close_ = false;
};

}  // namespace quorin::shell
