#include "shell/bridge.h"

#include "shell/asset_scheme.h"
#include "shell/shell_app.h"
#include "shell/shell_window.h"

namespace quorin::shell {

Bridge::Bridge(ShellWindow& window) : QObject(&window), window_(window) {}

QString Bridge::call(const QString& key, const QString& token, int id, const QString& service,
                     const QString& args_json) {
  ShellApp& app = window_.app();
  if (key.toStdString() != app.key()) return QStringLiteral("request refused: wrong or missing command key");
  const QUrl origin = window_.page()->url();
  if (origin.scheme() != kAssetScheme || origin.host() != kAssetHost)
    return QStringLiteral("request refused: the page is not the program's own");

  QByteArray bytes = args_json.toUtf8();
  auto args = parse_json_strict(std::string_view(bytes.constData(), size_t(bytes.size())));
  if (!args.ok()) return QString::fromStdString("request refused: invalid arguments: " + args.error().text());
  const std::string name = service.toStdString();

  if (name == "ready") {
    window_.page_ready(token);
    return {};
  }
  if (name == "ack") {
    if (args->is_object() && (*args)["seq"].is_number_integer()) window_.event_handled((*args)["seq"].get<int>());
    return {};
  }
  if (!app.config().permits(window_.label(), name))
    return QString::fromStdString("request refused: the window `" + window_.label() + "` may not use `" + name + "`");
  if (id <= 0) return QStringLiteral("request refused: a request needs an id");
  app.serve(window_, name, *args, answer_to(window_, token, id));
  return {};
}

}  // namespace quorin::shell
