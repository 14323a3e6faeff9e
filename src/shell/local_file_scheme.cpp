#include "shell/local_file_scheme.h"

#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <system_error>

#include <unistd.h>

#include "shell/media_types.h"
#include "library/paths.h"
#include "platform/platform.h"

namespace quorin::shell {
namespace fs = std::filesystem;

QUrl local_file_url(const fs::path& path) {
  QByteArray encoded = QByteArray::fromStdString(path.string()).toPercentEncoding();
  return QUrl(QString::fromLatin1("quorin-file://localhost/" + encoded), QUrl::StrictMode);
}

std::optional<LocalFile> open_local_file(const QUrl& url) {
  if (url.scheme() != kLocalFileScheme || url.host() != "localhost") return std::nullopt;
  // The path is decoded exactly once; what it then says is taken literally.
  QByteArray raw = url.path(QUrl::FullyEncoded).toLatin1();
  if (!raw.startsWith('/')) return std::nullopt;
  std::string path = QByteArray::fromPercentEncoding(raw.mid(1)).toStdString();
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
    return std::nullopt;

  auto data = data_dir();
  if (!data.ok()) return std::nullopt;
  // The page names files below the data folder as library_root_path gives it; its real path works
  // too.
  std::string relative;
  std::error_code ec;
  fs::path real_data = fs::canonical(*data, ec);
  for (const fs::path& root : {*data, real_data}) {
    std::string prefix = root.string() + "/";
    if (!root.empty() && path.compare(0, prefix.size(), prefix) == 0) {
      relative = path.substr(prefix.size());
      break;
    }
  }
  if (relative.empty()) return std::nullopt;
  // The library folder is reached as named, as every library command reaches it, so a library
  // kept elsewhere behind a link still shows its images.
  fs::path root = *data;
  const std::string library = std::string(kLibraryFolderName) + "/";
  if (relative.compare(0, library.size(), library) == 0) {
    root /= kLibraryFolderName;
    relative.erase(0, library.size());
  }
  // Opened below that folder without passing any link, and served from that descriptor: a
  // folder swapped for a link after any check cannot lead the read elsewhere.
  auto opened = platform::open_file_beneath(root, relative);
  if (!opened.ok()) return std::nullopt;
  return LocalFile{*opened, QString::fromStdString(fs::path(relative).filename().string())};
}

void LocalFileSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto local = open_local_file(job->requestUrl());
  if (!local) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto* file = new QFile(job);
  if (!file->open(local->descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(local->descriptor);
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  job->reply(media_type_for(local->name), file);
}

}  // namespace quorin::shell
