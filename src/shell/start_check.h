#pragma once
// What keeps the web engine or the windows from starting, told before either is made: the engine
// refuses to run as root with its sandbox on and ends the process among pages of its own output,
// its sandbox cannot start where user namespaces are forbidden, and Qt aborts (sending the user
// to reinstall) when no window system it was asked for can be used: no display is set, the one
// set does not answer, or QT_QPA_PLATFORM names a platform it does not have.

#include <optional>
#include <string>
#include <vector>

namespace quorin::shell {

struct StartFacts {
  bool root = false;
  // QTWEBENGINE_DISABLE_SANDBOX is set (the engine takes any value), or the engine's flags
  // carry --no-sandbox.
  bool sandbox_off = false;
  bool user_namespaces = true;
  std::string platform;  // QT_QPA_PLATFORM
  std::string x_display, wayland_display;  // DISPLAY and WAYLAND_DISPLAY, empty when unset
  bool x_answers = false;  // an X server at DISPLAY lets this user in
  bool wayland_answers = false;  // a Wayland compositor listens at WAYLAND_DISPLAY
  std::vector<std::string> platforms_installed;  // the keys of Qt's platform plugins, lower case
};

// Reads the facts from the process's environment and the system's settings.
StartFacts read_start_facts();

// The message that says what is wrong and what to do, or nothing when the start may go on.
std::optional<std::string> start_problem(const StartFacts& facts);

}  // namespace quorin::shell
