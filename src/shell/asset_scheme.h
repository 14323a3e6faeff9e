#pragma once
// The program's own origin, quorin://app/: the front end's build output, embedded uncompressed as
// Qt resources below ":/ui". A path that is not an asset answers "index.html", so the page's own
// routes load the application. GET only. Below "/__answer/" it serves the large command answers
// the page fetches once (answer_store.h).

#include <QByteArray>
#include <QTimer>
#include <QWebEngineUrlSchemeHandler>

namespace quorin::shell {

inline constexpr char kAssetScheme[] = "quorin";
inline constexpr char kAssetHost[] = "app";

class AnswerStore;

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  // The content-security policy is written into "index.html" as it is served.
  AssetSchemeHandler(QByteArray csp, AnswerStore& answers, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  void release_assets();

  QByteArray index_html_;
  AnswerStore& answers_;
  // Once the page has had its files, the program's mapping of them is let go (a few seconds after
  // the last one, so a start's burst of requests reads mapped pages).
  QTimer release_timer_;
  const char* assets_begin_ = nullptr;
  const char* assets_end_ = nullptr;
};

}  // namespace quorin::shell
