#pragma once
// The command bridge of one window, published to that window's page over its own QWebChannel, so
// the calling window is known from the transport and never taken from the arguments.

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "core/json.h"

namespace quorin::shell {

class ShellWindow;

class Bridge : public QObject {
  Q_OBJECT
 public:
  explicit Bridge(ShellWindow& window);

  // One request of the page: a service ("invoke", "windows.create", …) with its JSON arguments.
  // Returns "" when the request was taken (the answer comes as answered(token, id, …) unless id
  // is 0), or the reason it was refused: the wrong key, another origin, a service the window may
  // not use. The service "batch" takes several requests made in one turn of the page, as
  // [[id, service, args_json], …]; it returns "" or the refusals as [[id, reason], …], and the
  // answers given by the time the command thread has run the batch come as one answeredMany.
  Q_INVOKABLE QString call(const QString& key, const QString& token, int id, const QString& service,
                           const QString& args_json);

 Q_SIGNALS:
  void answered(const QString& token, int id, bool ok, const QString& json);
  // A large answer, kept for the page to fetch from its own origin at path (answer_store.h).
  void answerStored(const QString& token, int id, bool ok, const QString& path);
  // The answer to a request made with "keep" is the very one the page holds (KeptRequest).
  void answerSame(const QString& token, int id);
  // The answers to a batch of requests, in the order they were given
  // (ShellWindow::deliver_answers).
  void answeredMany(const QString& token, const QString& answers_json);
  void delivered(int seq, const QString& event, const QString& payload_json);
  void resized();

 private:
  QString serve_one(const QString& token, int id, const std::string& name, Json args,
                    std::shared_ptr<class AnswerBatch> batch);
  QString serve_batch(const QString& token, const Json& requests);
  ShellWindow& window_;
};

}  // namespace quorin::shell
