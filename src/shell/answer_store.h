#pragma once
// Large answers skip the web channel: its JSON conversions cost about a second for a listing of
// 10,000 notes, where reading the same bytes from the program's own origin takes milliseconds.
// Such an answer waits here under an unguessable path until the page of its window fetches it,
// once. Callable from any thread.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin::shell {

// Answers at least this long go through the store; shorter ones ride on the channel's signal.
inline constexpr qsizetype kStoredAnswerMin = 16 * 1024;
inline constexpr char kAnswerPathPrefix[] = "/__answer/";
// What all windows' kept answers may hold together; past it the least recently used is dropped
// (and simply sent in full the next time it is asked for).
inline constexpr qsizetype kKeptAnswerBudget = 64 * 1024 * 1024;

// A request whose large answer the page keeps (the tree's listing and the open notes, asked for
// every few seconds): `key` names the request, `since` the answer the page holds (the path it was
// read from).
struct KeptRequest {
  std::string key;
  QString since;
};

// One answer of a batch of requests: its request's id, success and JSON text (a large one's in
// `stored`, for the store, `json` then empty); `same` when the page already holds this very
// answer, `keep_key` when it keeps a large one.
struct BatchedAnswer {
  int id;
  bool ok;
  std::string json;
  QByteArray stored;
  std::string keep_key;
  bool same = false;
};

class AnswerStore {
 public:
  explicit AnswerStore(qsizetype kept_budget = kKeptAnswerBudget) : kept_budget_(kept_budget) {}

  // Keeps the body for the document of the window with this bridge token; returns the path the
  // page fetches it from. With a keep key the body is also remembered as that request's answer.
  QString put(const std::string& window, const QString& token, QByteArray body,
              const std::string& keep_key = {});
  // True when that document holds the answer to the request as read from `since`, and it is `json`
  // byte for byte: the page is then told so instead of reading it again.
  bool same_as_kept(const std::string& window, const QString& token, const KeptRequest& request,
                    std::string_view json);
  // The body kept under the path, removed as it is taken.
  std::optional<QByteArray> take(const QString& path);
  // Forgets the answers that document no longer keeps (a closed note's, a failed request's).
  void release(const std::string& window, const QString& token,
               const std::vector<std::string>& keys);
  // Forgets what the window's other documents never fetched (all of them when token is empty).
  void drop_window(const std::string& window, const QString& keep_token = {});
  // The bytes all kept answers hold together.
  qsizetype kept_bytes();

 private:
  struct Entry {
    std::string window;
    QString token;
    QByteArray body;
  };
  struct Kept {
    QString token;
    QString path;
    QByteArray body;  // shared with the entry until it is fetched
    std::uint64_t used = 0;
  };
  using KeptMap = std::map<std::pair<std::string, std::string>, Kept>;  // by window and request key
  void erase_kept(KeptMap::iterator it);

  std::mutex mutex_;
  std::map<QString, Entry> entries_;
  KeptMap kept_;
  const qsizetype kept_budget_;
  qsizetype kept_bytes_ = 0;
  std::uint64_t clock_ = 0;
};

}  // namespace quorin::shell
