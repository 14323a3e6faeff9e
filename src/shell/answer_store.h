#pragma once
// Large answers skip the web channel: its JSON conversions cost about a second for a listing of
// 10,000 notes, where reading the same bytes from the program's own origin takes milliseconds.
// Such an answer waits here under an unguessable path until the page of its window fetches it,
// once. Callable from any thread.

#include <QByteArray>
#include <QString>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quorin::shell {

// Answers at least this long go through the store; shorter ones ride on the channel's signal.
inline constexpr qsizetype kStoredAnswerMin = 16 * 1024;
inline constexpr char kAnswerPathPrefix[] = "/__answer/";

// One answer of a batch of requests: its request's id, success and JSON text.
struct BatchedAnswer {
  int id;
  bool ok;
  std::string json;
};

class AnswerStore {
 public:
  // Keeps the body for the document of the window with this bridge token; returns the path the
  // page fetches it from.
  QString put(const std::string& window, const QString& token, QByteArray body);
  // The body kept under the path, removed as it is taken.
  std::optional<QByteArray> take(const QString& path);
  // Forgets what the window's other documents never fetched (all of them when token is empty).
  void drop_window(const std::string& window, const QString& keep_token = {});

 private:
  struct Entry {
    std::string window;
    QString token;
    QByteArray body;
  };
  std::mutex mutex_;
  std::map<QString, Entry> entries_;
};

}  // namespace quorin::shell
