/*
 * Takes the requests a page makes and either refuses them with a reason or passes them on to the
 * application. A call must show the right key and come from the program's own page before its
 * arguments are parsed; the service name then picks the path. Single and batched requests meet in
 * serve_one, so the window's permissions and the id are checked there for both.
 */
#include "shell/bridge.h"

#include "shell/asset_scheme.h"
#include "shell/shell_app.h"
#include "shell/shell_window.h"

namespace quorin::shell {

// The window is also the QObject parent, so it deletes the bridge and window_ stays valid.
Bridge::Bridge(ShellWindow& window) : QObject(&window), window_(window) {}

QString Bridge::call(const QString& key, const QString& token, int id, const QString& service,
                     const QString& args_json) {
  ShellApp& app = window_.app();
  if (key.toStdString() != app.key())
    return QStringLiteral("request refused: wrong or missing command key");
  const QUrl origin = window_.page()->url();
  if (origin.scheme() != kAssetScheme || origin.host() != kAssetHost)
    return QStringLiteral("request refused: the page is not the program's own");

  // The view borrows the buffer of bytes, which must stay alive and unchanged during the parse.
  QByteArray bytes = args_json.toUtf8();
  auto args = parse_json_strict(std::string_view(bytes.constData(), size_t(bytes.size())));
  if (!args.ok())
    return QString::fromStdString("request refused: invalid arguments: " + args.error().text());
  const std::string name = service.toStdString();

  if (name == "ready") {
    window_.page_ready(token);
    return {};
  }
  if (name == "ack") {
    // The object test comes first because indexing an array or a number by name would throw. A
    // missing seq reads as null, and the ack is then ignored.
    if (args->is_object() && (*args)["seq"].is_number_integer())
      window_.event_handled((*args)["seq"].get<int>());
    return {};
  }
  if (name == "release") {
    // [[command, args], …]: requests whose kept answers the page no longer holds (KeptRequest).
    std::vector<std::string> keys;
    if (args->is_array())
      for (const Json& request : *args)
        if (request.is_array() && request.size() == 2) keys.push_back(to_compact_json(request));
    // Each key is the compact text of a pair, the form kept_request builds; the two must stay
    // alike or a release matches nothing.
    app.answers().release(window_.label(), token, keys);
    return {};
  }
  if (name == "batch") return serve_batch(token, *args);
  return serve_one(token, id, name, std::move(*args), nullptr);
}

namespace {

// A command asked for with "keep" (and the answer the page holds as "since"), named by its command
// and arguments as the page sent them.
std::optional<KeptRequest> kept_request(const std::string& service, const Json& envelope) {
  if (service != "invoke" || !envelope.is_object()) return std::nullopt;
  auto keep = envelope.find("keep");
  if (keep == envelope.end() || !keep->is_boolean() || !keep->get<bool>()) return std::nullopt;
  auto field = [&](const char* name) {
    auto it = envelope.find(name);
    return it == envelope.end() ? Json(nullptr) : *it;
  };
  // An absent field becomes null, so a request with only the command "x" is named ["x",null].
  KeptRequest request{to_compact_json(Json::array({field("command"), field("args")})), {}};
  if (auto since = envelope.find("since"); since != envelope.end() && since->is_string())
    request.since = QString::fromStdString(since->get<std::string>());
  return request;
}

}  // namespace

QString Bridge::serve_one(const QString& token, int id, const std::string& name, Json args,
                          std::shared_ptr<AnswerBatch> batch) {
  ShellApp& app = window_.app();
  if (!app.config().permits(window_.label(), name))
    return QString::fromStdString("request refused: the window `" + window_.label() +
                                  "` may not use `" + quoted_prefix(name) + "`");
  if (id <= 0) return QStringLiteral("request refused: a request needs an id");
  // Read before args is moved away in the call below.
  auto kept = kept_request(name, args);
  app.serve(window_, name, std::move(args),
            answer_to(window_, token, id, std::move(batch), std::move(kept)));
  return {};
}

QString Bridge::serve_batch(const QString& token, const Json& requests) {
  if (!requests.is_array()) return QStringLiteral("request refused: a batch is a list of requests");
  auto batch = std::make_shared<AnswerBatch>(window_, token);
  Json refusals = Json::array();
  for (const Json& r : requests) {
    const bool shaped = r.is_array() && r.size() == 3 && r[0].is_number_integer() &&
                        r[1].is_string() && r[2].is_string();
    if (!shaped) {
      // The first element is echoed as the id whatever its type: [7] gives [7, reason], while a
      // bare string or an empty list gives [null, reason].
      refusals.push_back(Json::array({r.is_array() && !r.empty() ? r[0] : Json(nullptr),
                                      "request refused: a malformed request in a batch"}));
      continue;
    }
    const int id = r[0].get<int>();
    const std::string name = r[1].get<std::string>();
    const std::string& text = r[2].get_ref<const std::string&>();
    auto args = parse_json_strict(text);
    QString refused;
    if (!args.ok())
      refused =
          QString::fromStdString("request refused: invalid arguments: " + args.error().text());
    else if (name == "ready" || name == "ack" || name == "release" || name == "batch")
      refused = QStringLiteral("request refused: `%1` cannot be batched")
                    .arg(QString::fromStdString(name));
    else
      refused = serve_one(token, id, name, std::move(*args), batch);
    // One refusal does not stop the rest: with ids 1 and 2, where 2 asks for "ready", 1 is still
    // served and only 2 is listed.
    if (!refused.isEmpty()) refusals.push_back(Json::array({id, refused.toStdString()}));
  }
  // Comes after the loop so that the batch's commands are queued before its close. The lambda's
  // copy of the pointer keeps the batch alive until then.
  window_.app().after_queued_commands([batch] { batch->close(); });
  return refusals.empty() ? QString() : QString::fromStdString(to_compact_json(refusals));
}

}  // namespace quorin::shell
