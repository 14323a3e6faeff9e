/*
 * Holds answer bodies in two maps under one mutex: entries_, by path, hands a body out once, and
 * kept_, by window and request key, remembers bodies for comparison. put fills the first and,
 * given a keep key, the second; take empties the first, while same_as_kept needs only the second.
 * kept_bytes_ is the sum of the body sizes in kept_, so answers leave that map through erase_kept.
 */
#include "shell/answer_store.h"

#include <algorithm>

#include "shell/random_hex.h"

namespace quorin::shell {

QString AnswerStore::put(const std::string& window, const QString& token, QByteArray body,
                         const std::string& keep_key) {
  QString path = QLatin1String(kAnswerPathPrefix) + QString::fromStdString(random_hex(16));
  std::lock_guard<std::mutex> lock(mutex_);
  if (!keep_key.empty()) {
    // The old answer goes first, even if the new one is too large to keep; otherwise its bytes
    // would stay counted: 300 replacing 100 must give 300, not 400.
    if (auto old = kept_.find({window, keep_key}); old != kept_.end()) erase_kept(old);
    // An answer larger than the whole budget is not kept: it would only push out all the others.
    if (body.size() <= kept_budget_) {
      kept_bytes_ += body.size();
      kept_[{window, keep_key}] = Kept{token, path, body, ++clock_};
      // The one just kept is the most recent, so the others go first.
      while (kept_bytes_ > kept_budget_) {
        erase_kept(std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
          return a.second.used < b.second.used;
        }));
      }
    }
  }
  entries_[path] = Entry{window, token, std::move(body)};
  return path;
}

bool AnswerStore::same_as_kept(const std::string& window, const QString& token,
                               const KeptRequest& request, std::string_view json) {
  if (request.since.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = kept_.find({window, request.key});
  if (it == kept_.end() || it->second.token != token || it->second.path != request.since)
    return false;
  // Counts as a use even if the bytes then differ.
  it->second.used = ++clock_;
  const QByteArray& body = it->second.body;
  return size_t(body.size()) == json.size() &&
         std::string_view(body.constData(), json.size()) == json;
}

std::optional<QByteArray> AnswerStore::take(const QString& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  QByteArray body = std::move(it->second.body);
  entries_.erase(it);
  return body;
}

void AnswerStore::release(const std::string& window, const QString& token,
                          const std::vector<std::string>& keys) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& key : keys) {
    auto it = kept_.find({window, key});
    if (it != kept_.end() && it->second.token == token) erase_kept(it);
  }
}

void AnswerStore::drop_window(const std::string& window, const QString& keep_token) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) {
    return entry.second.window == window &&
           (keep_token.isEmpty() || entry.second.token != keep_token);
  });
  for (auto it = kept_.begin(); it != kept_.end();) {
    // Taken before the erase, which invalidates only the erased iterator.
    auto next = std::next(it);
    if (it->first.first == window && (keep_token.isEmpty() || it->second.token != keep_token))
      erase_kept(it);
    it = next;
  }
}

qsizetype AnswerStore::kept_bytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_bytes_;
}

// The caller must hold mutex_; the size is read before the erase destroys the body.
void AnswerStore::erase_kept(KeptMap::iterator it) {
  kept_bytes_ -= it->second.body.size();
  kept_.erase(it);
}

}  // namespace quorin::shell
