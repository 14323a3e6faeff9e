#include "shell/local_file_scheme.h"

#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <system_error>

#include "shell/media_types.h"
#include "library/paths.h"

namespace quorin::shell {
namespace fs = std::filesystem;

QUrl local_file_url(const fs::path& path) {
  QByteArray encoded = QByteArray::fromStdString(path.string()).toPercentEncoding();
  return QUrl(QString::fromLatin1("quorin-file://localhost/" + encoded), QUrl::StrictMode);
}

std::optional<fs::path> local_file_to_serve(const QUrl& url) {
  if (url.scheme() != kLocalFileScheme || url.host() != "localhost") return std::nullopt;
  // The path is decoded exactly once; what it then says is taken literally.
  QByteArray raw = url.path(QUrl::FullyEncoded).toLatin1();
  if (!raw.startsWith('/')) return std::nullopt;
  std::string path = QByteArray::fromPercentEncoding(raw.mid(1)).toStdString();
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view segment(path.data() + start, end - start);
    if (segment == "." || segment == "..") return std::nullopt;
    start = end + 1;
  }

  auto data = data_dir();
  if (!data.ok()) return std::nullopt;
  std::error_code ec;
  fs::path root = fs::canonical(*data, ec);
  if (ec) return std::nullopt;
  fs::path real = fs::canonical(fs::path(path), ec);
  if (ec) return std::nullopt;
  std::string root_text = root.string() + "/";
  if (real.string().compare(0, root_text.size(), root_text) != 0) return std::nullopt;
  if (!fs::is_regular_file(real, ec)) return std::nullopt;
  return real;
}

void LocalFileSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto path = local_file_to_serve(job->requestUrl());
  if (!path) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto* file = new QFile(QString::fromStdString(path->string()), job);
  if (!file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  job->reply(media_type_for(QString::fromStdString(path->filename().string())), file);
}

}  // namespace quorin::shell
