#pragma once
// The local-file protocol, quorin-file://localhost/<percent-encoded absolute path>: the page reads
// a note's images through it. It serves only regular files below the data folder, opened without
// passing any link below it (the library folder itself is reached as named); "." and ".."
// segments (also percent-encoded), links, folders and everything else are refused. The web view's
// own profile lives outside the data folder, so this protocol never reaches it.

#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <filesystem>
#include <optional>

namespace quorin::shell {

inline constexpr char kLocalFileScheme[] = "quorin-file";

// The URL for an absolute path, as the page's localFileUrl builds it.
QUrl local_file_url(const std::filesystem::path& path);

// The file a request asks for, opened for reading, or none when it must be refused.
struct LocalFile {
  int descriptor;  // owned by the caller
  QString name;  // the file name, for its media type
};
std::optional<LocalFile> open_local_file(const QUrl& url);

class LocalFileSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace quorin::shell
