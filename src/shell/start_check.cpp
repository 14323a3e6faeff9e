/*
 * Gathers what decides whether the web engine and a window can start, then turns the first
 * obstacle into a message for the user. read_start_facts does the looking: it reads the
 * environment, lists Qt's platform plugins and tries to connect to the displays. start_problem
 * judges the resulting StartFacts alone, without touching the system, so facts made by hand work
 * as well. Both split QT_QPA_PLATFORM with platforms_to_try, which keeps the servers that are
 * asked in step with the platforms that are judged.
 */
#include "shell/start_check.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/platform.h"

namespace quorin::shell {
namespace {

// True for a variable set to an empty string too, unlike has_value; the sandbox switch counts by
// its presence, whatever its value.
bool is_set(const char* name) { return std::getenv(name) != nullptr; }

std::string value_of(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool has_value(const char* name) { return !value_of(name).empty(); }

// The platforms Qt will try, in turn: QT_QPA_PLATFORM's names ("wayland;xcb", each perhaps with
// ":options"), in lower case as Qt matches them; by default a desktop session's, Wayland or X.
std::vector<std::string> platforms_to_try(std::string_view platforms) {
  // An empty setting gives the default pair, but ";" gives an empty list, since empty names are
  // skipped below.
  if (platforms.empty()) return {"wayland", "xcb"};
  std::vector<std::string> names;
  while (!platforms.empty()) {
    auto end = platforms.find(';');
    // Cuts at whichever comes first, the end of this entry or its options; a missing one is npos,
    // the largest value, and so loses. In "wayland;xcb:opt" the ';' is at 7 and the ':' at 11, so
    // the first name is "wayland" and the later colon does not matter.
    std::string name(platforms.substr(0, std::min(end, platforms.find(':'))));
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char may hold.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!name.empty()) names.push_back(std::move(name));
    platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
  }
  return names;
}

// Connects as Qt's X platform would, with the same library, so an X server that refuses this
// user (no authority for it) counts as not answering too.
bool x_display_answers(const std::string& display) {
  // xcb_connect returns a connection object even when it fails, with the error inside, so it is
  // checked with xcb_connection_has_error and disconnected in either case.
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

// A Wayland display is a socket: WAYLAND_DISPLAY itself when it is a path, else a name in
// XDG_RUNTIME_DIR. It answers when a compositor accepts a connection there.
bool wayland_display_answers(const std::string& display) {
  std::string path =
      display.starts_with('/') ? display : value_of("XDG_RUNTIME_DIR") + "/" + display;
  // Without the runtime folder a name such as "wayland-0" would become "/wayland-0", a path nobody
  // meant.
  if (!display.starts_with('/') && !has_value("XDG_RUNTIME_DIR")) return false;
  sockaddr_un address{};
  // Leaves room for the closing zero, which the zeroed struct supplies: with Linux's 108 bytes, a
  // path of 107 is the longest that passes.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), address.sun_path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answers;
}

// Matched by prefix, so variants such as "wayland-egl" count as Wayland too.
bool is_x(std::string_view name) { return name.starts_with("xcb"); }
bool is_wayland(std::string_view name) { return name.starts_with("wayland"); }

bool installed(const StartFacts& facts, const std::string& name) {
  return std::find(facts.platforms_installed.begin(), facts.platforms_installed.end(), name) !=
         facts.platforms_installed.end();
}

// Needs the plugin and, for X or Wayland, a server that answered: "xcb" with its plugin installed
// is still unusable while x_answers is false.
bool usable(const StartFacts& facts, const std::string& name) {
  if (!installed(facts, name)) return false;
  if (is_x(name)) return facts.x_answers;
  if (is_wayland(name)) return facts.wayland_answers;
  return true;  // offscreen, minimal, vnc, …: no display server
}

// The keys of the platform plugins in Qt's plugin folders, read from each plugin's metadata
// without loading it.
std::vector<std::string> installed_platforms() {
  // QT_QPA_PLATFORM_PLUGIN_PATH is taken as the folder of platform plugins itself, while each
  // entry of QT_PLUGIN_PATH and Qt's own plugin folder are parents with a "platforms" folder
  // inside.
  std::vector<QString> folders;
  if (has_value("QT_QPA_PLATFORM_PLUGIN_PATH"))
    folders.push_back(QString::fromLocal8Bit(value_of("QT_QPA_PLATFORM_PLUGIN_PATH").c_str()));
  for (const QString& path :
       QString::fromLocal8Bit(value_of("QT_PLUGIN_PATH").c_str()).split(u':', Qt::SkipEmptyParts))
    folders.push_back(path + QStringLiteral("/platforms"));
  folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  std::vector<std::string> keys;
  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QString& file : dir.entryList({QStringLiteral("*.so")}, QDir::Files)) {
      // One plugin may list several keys, and a library without Qt metadata adds none. Keys are
      // lowered to compare equal with the names from platforms_to_try.
      const QJsonObject meta =
          QPluginLoader(dir.filePath(file)).metaData().value(u"MetaData").toObject();
      for (const QJsonValue& key : meta.value(u"Keys").toArray())
        keys.push_back(key.toString().toLower().toStdString());
    }
  }
  return keys;
}

}  // namespace

StartFacts read_start_facts() {
  StartFacts facts;
  facts.root = platform::running_as_root();
  facts.sandbox_off =
      is_set("QTWEBENGINE_DISABLE_SANDBOX") ||
      value_of("QTWEBENGINE_CHROMIUM_FLAGS").find("--no-sandbox") != std::string::npos;
  // Looked up only where the sandbox will be used; otherwise the field keeps its default, true,
  // and start_problem does not consult it.
  if (!facts.root && !facts.sandbox_off)
    facts.user_namespaces = platform::user_namespaces_allowed();
  facts.platform = value_of("QT_QPA_PLATFORM");
  facts.x_display = value_of("DISPLAY");
  facts.wayland_display = value_of("WAYLAND_DISPLAY");
  facts.platforms_installed = installed_platforms();
  // Only the servers a platform to try needs are asked.
  for (const std::string& name : platforms_to_try(facts.platform)) {
    // A server that has answered is not asked again for a later name; a display that is unset
    // leaves its answer false.
    if (is_x(name) && !facts.x_display.empty() && !facts.x_answers)
      facts.x_answers = x_display_answers(facts.x_display);
    if (is_wayland(name) && !facts.wayland_display.empty() && !facts.wayland_answers)
      facts.wayland_answers = wayland_display_answers(facts.wayland_display);
  }
  return facts;
}

// Sandbox obstacles come before display ones, so root without a display is told about root. Among
// the platforms one usable name is enough: "xcb;offscreen" passes with a dead X display because
// offscreen needs no server.
std::optional<std::string> start_problem(const StartFacts& facts) {
  if (facts.root && !facts.sandbox_off)
    return "QuorinNoteEditor cannot start as root: its web engine will not run its sandbox for the "
           "superuser.\nStart it as a normal user; or, in a container or a root shell you trust, turn "
           "the sandbox off by setting QTWEBENGINE_DISABLE_SANDBOX=1, as in\n"
           "  QTWEBENGINE_DISABLE_SANDBOX=1 ./scripts/run";
  if (!facts.root && !facts.sandbox_off && !facts.user_namespaces)
    return "QuorinNoteEditor cannot start: its web engine's sandbox needs user namespaces, and this "
           "system's settings forbid them (kernel.unprivileged_userns_clone or "
           "user.max_user_namespaces is 0).\nAllow them; or, "
           "where you trust what the notes link to, turn the sandbox off by setting QTWEBENGINE_DISABLE_SANDBOX=1, as in\n"
           "  QTWEBENGINE_DISABLE_SANDBOX=1 ./scripts/run";
  const std::vector<std::string> names = platforms_to_try(facts.platform);
  if (std::any_of(names.begin(), names.end(),
                  [&](const std::string& name) { return usable(facts, name); }))
    return std::nullopt;
  constexpr std::string_view kWithoutScreen =
      "; or, to run it without a screen, set QT_QPA_PLATFORM=offscreen.";
  // An empty QT_QPA_PLATFORM skips this, as the user named nothing that could be wrong.
  if (!facts.platform.empty() &&
      std::none_of(names.begin(), names.end(),
                   [&](const std::string& name) { return installed(facts, name); })) {
    std::string known;
    for (const std::string& key : facts.platforms_installed)
      known += (known.empty() ? "" : ", ") + key;
    return "QuorinNoteEditor cannot start: QT_QPA_PLATFORM=" + facts.platform +
           " names no window system that Qt has here (it has " + (known.empty() ? "none" : known) +
           ").\nUnset QT_QPA_PLATFORM to use the desktop's, or set it to one of those.";
  }
  // No name is usable from here on. An installed platform other than X or Wayland would have been,
  // so what is left failed over its display server or its plugin.
  bool wants_x = std::any_of(names.begin(), names.end(), is_x);
  bool wants_wayland = std::any_of(names.begin(), names.end(), is_wayland);
  if ((!wants_x || facts.x_display.empty()) && (!wants_wayland || facts.wayland_display.empty()))
    return "QuorinNoteEditor cannot start: there is no display to show its window on (neither DISPLAY "
           "nor WAYLAND_DISPLAY is set).\nStart it from a desktop session" +
           std::string(kWithoutScreen);
  // At least one part below is filled in, since the case without a display to try has returned.
  // With both, the text reads "DISPLAY=… nor at WAYLAND_DISPLAY=…".
  std::string unreachable;
  if (wants_x && !facts.x_display.empty())
    unreachable = "DISPLAY=" + facts.x_display +
                  " (no X server answers there, or it does not let this user in)";
  // If the compositor answers and the start still fails, the plugin must be what is missing:
  // installed and answering together would have been usable.
  if (wants_wayland && !facts.wayland_display.empty())
    unreachable += (unreachable.empty() ? "" : " nor at ") + std::string("WAYLAND_DISPLAY=") +
                   facts.wayland_display +
                   (facts.wayland_answers ? " (Qt's Wayland support is not installed)"
                                          : " (no Wayland compositor answers there)");
  return "QuorinNoteEditor cannot start: its window cannot be shown at " + unreachable +
         ".\nStart it from a desktop session, or set DISPLAY to a display that runs" +
         std::string(kWithoutScreen);
}

}  // namespace quorin::shell
