#pragma once
// The local-file protocol, quorin-file://localhost/<percent-encoded absolute path>: the page reads a
// note's images through it. It serves only regular files whose real path lies below the canonical
// data folder; "." and ".." segments (also percent-encoded), links leading out, folders and
// everything else are refused. The web view's own profile lives outside the data folder, so this
// protocol never reaches it.

#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <filesystem>
#include <optional>

namespace quorin::shell {

inline constexpr char kLocalFileScheme[] = "quorin-file";

// The URL for an absolute path, as the page's localFileUrl builds it.
QUrl local_file_url(const std::filesystem::path& path);

// The real path to serve for a request, or none when it must be refused.
std::optional<std::filesystem::path> local_file_to_serve(const QUrl& url);

class LocalFileSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace quorin::shell
