#include "shell/answer_store.h"

#include "shell/random_hex.h"

namespace quorin::shell {

QString AnswerStore::put(const std::string& window, const QString& token, QByteArray body) {
  QString path = QLatin1String(kAnswerPathPrefix) + QString::fromStdString(random_hex(16));
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[path] = Entry{window, token, std::move(body)};
  return path;
}

std::optional<QByteArray> AnswerStore::take(const QString& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  QByteArray body = std::move(it->second.body);
  entries_.erase(it);
  return body;
}

void AnswerStore::drop_window(const std::string& window, const QString& keep_token) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) {
    return entry.second.window == window && (keep_token.isEmpty() || entry.second.token != keep_token);
  });
}

}  // namespace quorin::shell
