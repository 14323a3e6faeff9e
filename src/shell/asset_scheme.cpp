#include "shell/asset_scheme.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QUrl>
#include <QWebEngineUrlRequestJob>

#include "shell/answer_store.h"
#include "shell/media_types.h"
#include "platform/platform.h"

namespace quorin::shell {
namespace {

// The build inlines the script that must run before the first paint ("<script>" with no
// attributes); the policy allows exactly those bodies by their hashes, and no other inline script.
QByteArray allow_own_inline_scripts(const QByteArray& html, QByteArray csp) {
  const int directive = csp.indexOf("script-src");
  if (directive < 0) return csp;
  QByteArray hashes;
  for (int at = html.indexOf("<script>"); at >= 0; at = html.indexOf("<script>", at)) {
    at += 8;
    const int end = html.indexOf("</script>", at);
    if (end < 0) break;
    hashes +=
        " 'sha256-" +
        QCryptographicHash::hash(html.mid(at, end - at), QCryptographicHash::Sha256).toBase64() +
        "'";
    at = end;
  }
  const int stop = csp.indexOf(';', directive);
  return csp.insert(stop < 0 ? csp.size() : stop, hashes);
}

QByteArray with_policy(QByteArray html, QByteArray csp) {
  if (csp.isEmpty()) return html;
  csp = allow_own_inline_scripts(html, csp);
  QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                    QString::fromUtf8(csp).toHtmlEscaped().toUtf8() + "\" />";
  // Right after <head>, so the policy holds before any script or style is seen.
  int head = html.indexOf("<head");
  int at = head < 0 ? -1 : html.indexOf('>', head);
  if (at < 0) return meta + html;
  return html.insert(at + 1, "\n    " + meta);
}

void reply(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& body) {
  auto* buffer = new QBuffer(job);
  buffer->setData(body);
  buffer->open(QIODevice::ReadOnly);
  job->reply(type, buffer);
}

}  // namespace

AssetSchemeHandler::AssetSchemeHandler(QByteArray csp, AnswerStore& answers, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), answers_(answers) {
  QFile index(":/ui/index.html");
  if (index.open(QIODevice::ReadOnly)) index_html_ = with_policy(index.readAll(), csp);
  release_timer_.setSingleShot(true);
  release_timer_.setInterval(3000);
  connect(&release_timer_, &QTimer::timeout, this, &AssetSchemeHandler::release_assets);
}

void AssetSchemeHandler::release_assets() {
  if (!assets_begin_) {
    // The embedded files lie side by side in the program's read-only data.
    for (QDirIterator it(QStringLiteral(":/ui"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
      QResource asset(it.next());
      if (asset.compressionAlgorithm() != QResource::NoCompression || asset.size() == 0) continue;
      const char* data = reinterpret_cast<const char*>(asset.data());
      if (!assets_begin_ || data < assets_begin_) assets_begin_ = data;
      if (data + asset.size() > assets_end_) assets_end_ = data + asset.size();
    }
    if (!assets_begin_) return;
  }
  platform::release_mapped_file_pages(assets_begin_, size_t(assets_end_ - assets_begin_));
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QUrl url = job->requestUrl();
  if (url.host() != kAssetHost) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QString path = url.path(QUrl::FullyDecoded);
  if (path.startsWith(QLatin1String(kAnswerPathPrefix))) {
    const QUrl from = job->initiator();
    std::optional<QByteArray> body;
    if (from.scheme() == kAssetScheme && from.host() == kAssetHost) body = answers_.take(path);
    if (!body) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    reply(job, "application/json", *body);
    return;
  }
  if (path.isEmpty() || path == "/") path = "/index.html";
  if (path == "/index.html" || path.contains(QStringLiteral("/../"))) {
    reply(job, "text/html", index_html_);
    return;
  }
  // The assets are embedded uncompressed: the reply reads the program's own mapped bytes, with no
  // decompression or copy on the thread that serves the page's requests.
  const QString name = ":/ui" + path;
  QResource asset(name);
  if (!asset.isValid() || !QFileInfo(name).isFile()) {
    reply(job, "text/html", index_html_);  // the page's own routes
    return;
  }
  const QByteArray body =
      asset.compressionAlgorithm() == QResource::NoCompression
          ? QByteArray::fromRawData(reinterpret_cast<const char*>(asset.data()), asset.size())
          : asset.uncompressedData();
  reply(job, media_type_for(path), body);
  release_timer_.start();
}

}  // namespace quorin::shell
