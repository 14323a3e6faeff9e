/*
 * Turns the embedded JSON configuration into an AppConfig and decides from it which window label
 * may call which service. generate_context passes the window objects through read_window and
 * copies the capabilities, which permits later searches with label_matches. Keys read with at are
 * required and throw when missing, while those read with value fall back to a default.
 */
#include "shell/app_config.h"

#include <QFile>
#include <stdexcept>

#include "core/json.h"

namespace quorin::shell {
namespace {

// Only the size is required: an object with just width 800 and height 600 gives a visible,
// resizable window on index.html with an empty label.
WindowConfig read_window(const Json& j) {
  WindowConfig w;
  w.label = j.value("label", "");
  w.url = j.value("url", "index.html");
  w.title = j.value("title", "");
  w.width = j.at("width").get<int>();
  w.height = j.at("height").get<int>();
  w.min_width = j.value("minWidth", 0);
  w.min_height = j.value("minHeight", 0);
  w.resizable = j.value("resizable", true);
  w.visible = j.value("visible", true);
  w.focus = j.value("focus", true);
  w.maximized = j.value("maximized", false);
  w.fullscreen = j.value("fullscreen", false);
  return w;
}

// A star counts only at the end and must stand for at least one character: "content-*" matches
// "content-x" but not "content-".
bool label_matches(const std::string& pattern, const std::string& label) {
  if (!pattern.empty() && pattern.back() == '*') {
    std::string prefix = pattern.substr(0, pattern.size() - 1);
    return label.size() > prefix.size() && label.compare(0, prefix.size(), prefix) == 0;
  }
  return pattern == label;
}

}  // namespace

// Label and service must match within the same capability; a label that matches none is refused.
bool AppConfig::permits(const std::string& label, const std::string& service) const {
  for (const auto& cap : capabilities) {
    bool window_ok = false;
    for (const auto& pattern : cap.windows) window_ok = window_ok || label_matches(pattern, label);
    if (!window_ok) continue;
    for (const auto& p : cap.permissions)
      if (p == service) return true;
  }
  return false;
}

AppConfig generate_context() {
  QFile file(":/config/app.json");
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("the application configuration is not built in");
  QByteArray bytes = file.readAll();
  auto parsed = parse_json_strict(std::string_view(bytes.constData(), size_t(bytes.size())));
  if (!parsed.ok())
    throw std::runtime_error("invalid application configuration: " + parsed.error().text());
  // Refers into parsed, which must therefore outlive the reading below.
  const Json& j = *parsed;

  AppConfig config;
  config.product_name = j.at("productName").get<std::string>();
  config.version = j.at("version").get<std::string>();
  config.identifier = j.at("identifier").get<std::string>();
  for (const auto& w : j.at("windows")) config.windows.push_back(read_window(w));
  const Json& content = j.at("contentWindow");
  config.content_window = read_window(content);
  // Replaces the label and title read_window has just set, so those two keys have no effect here.
  config.content_window.label = content.at("labelPrefix").get<std::string>();
  config.content_window.title = config.product_name;
  const Json& security = j.at("security");
  config.csp = security.value("csp", "");
  for (const auto& c : security.at("capabilities")) {
    Capability cap;
    cap.identifier = c.at("identifier").get<std::string>();
    cap.windows = c.at("windows").get<std::vector<std::string>>();
    cap.permissions = c.at("permissions").get<std::vector<std::string>>();
    config.capabilities.push_back(std::move(cap));
  }
  // An empty array satisfies at, so it needs its own check.
  if (config.windows.empty())
    throw std::runtime_error("the application configuration has no window");
  return config;
}

}  // namespace quorin::shell
