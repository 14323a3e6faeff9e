#include "shell/answer_store.h"

#include "shell/random_hex.h"

namespace quorin::shell {

QString AnswerStore::put(const std::string& window, const QString& token, QByteArray body, const std::string& keep_key) {
  QString path = QLatin1String(kAnswerPathPrefix) + QString::fromStdString(random_hex(16));
  std::lock_guard<std::mutex> lock(mutex_);
  if (!keep_key.empty()) kept_[{window, keep_key}] = Kept{token, path, body};
  entries_[path] = Entry{window, token, std::move(body)};
  return path;
}

bool AnswerStore::same_as_kept(const std::string& window, const QString& token, const KeptRequest& request,
                               std::string_view json) {
  if (request.since.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = kept_.find({window, request.key});
  if (it == kept_.end() || it->second.token != token || it->second.path != request.since) return false;
  const QByteArray& body = it->second.body;
  return size_t(body.size()) == json.size() && std::string_view(body.constData(), json.size()) == json;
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
  std::erase_if(kept_, [&](const auto& kept) {
    return kept.first.first == window && (keep_token.isEmpty() || kept.second.token != keep_token);
  });
}

}  // namespace quorin::shell
