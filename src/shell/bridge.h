#pragma once
// The command bridge of one window, published to that window's page over its own QWebChannel, so
// the calling window is known from the transport and never taken from the arguments.

#include <QObject>
#include <QString>

namespace quorin::shell {

class ShellWindow;

class Bridge : public QObject {
  Q_OBJECT
 public:
  explicit Bridge(ShellWindow& window);

  // One request of the page: a service ("invoke", "windows.create", …) with its JSON arguments.
  // Returns "" when the request was taken (the answer comes as answered(token, id, …) unless id
  // is 0), or the reason it was refused: the wrong key, another origin, a service the window may
  // not use.
  Q_INVOKABLE QString call(const QString& key, const QString& token, int id, const QString& service,
                           const QString& args_json);

 Q_SIGNALS:
  void answered(const QString& token, int id, bool ok, const QString& json);
  // A large answer, kept for the page to fetch from its own origin at path (answer_store.h).
  void answerStored(const QString& token, int id, bool ok, const QString& path);
  void delivered(int seq, const QString& event, const QString& payload_json);
  void resized();

 private:
  ShellWindow& window_;
};

}  // namespace quorin::shell
