#include "shell/start_check.h"

#include <cstdlib>
#include <string_view>

#include "platform/platform.h"

namespace quorin::shell {
namespace {

bool is_set(const char* name) { return std::getenv(name) != nullptr; }

std::string value_of(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool has_value(const char* name) { return !value_of(name).empty(); }

// Qt tries the names of QT_QPA_PLATFORM in turn ("wayland;xcb"); empty means its default, xcb
// or wayland. True when each of them needs a display server.
bool needs_display(std::string_view platforms) {
  if (platforms.empty()) return true;
  while (!platforms.empty()) {
    auto end = platforms.find(';');
    std::string_view name = platforms.substr(0, end);
    if (!name.empty() && !name.starts_with("xcb") && !name.starts_with("wayland")) return false;
    platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
  }
  return true;
}

}  // namespace

StartFacts read_start_facts() {
  StartFacts facts;
  facts.root = platform::running_as_root();
  facts.sandbox_off = is_set("QTWEBENGINE_DISABLE_SANDBOX") ||
                      value_of("QTWEBENGINE_CHROMIUM_FLAGS").find("--no-sandbox") != std::string::npos;
  if (!facts.root && !facts.sandbox_off) facts.user_namespaces = platform::user_namespaces_allowed();
  facts.platform = value_of("QT_QPA_PLATFORM");
  facts.display = has_value("DISPLAY") || has_value("WAYLAND_DISPLAY");
  return facts;
}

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
  if (!facts.display && needs_display(facts.platform))
    return "QuorinNoteEditor cannot start: there is no display to show its window on (neither DISPLAY "
           "nor WAYLAND_DISPLAY is set).\nStart it from a desktop session; or, to run it without a "
           "screen, set QT_QPA_PLATFORM=offscreen.";
  return std::nullopt;
}

}  // namespace quorin::shell
