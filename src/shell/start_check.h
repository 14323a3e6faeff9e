#pragma once
// What keeps the web engine or the windows from starting, told before either is made: the engine
// refuses to run as root with its sandbox on and ends the process among pages of its own output,
// its sandbox cannot start where user namespaces are forbidden, and with no display Qt aborts.

#include <optional>
#include <string>

namespace quorin::shell {

struct StartFacts {
  bool root = false;
  // QTWEBENGINE_DISABLE_SANDBOX is set (the engine takes any value), or the engine's flags
  // carry --no-sandbox.
  bool sandbox_off = false;
  bool user_namespaces = true;
  std::string platform;  // QT_QPA_PLATFORM
  bool display = false;  // DISPLAY or WAYLAND_DISPLAY is set
};

// Reads the facts from the process's environment and the system's settings.
StartFacts read_start_facts();

// The message that says what is wrong and what to do, or nothing when the start may go on.
std::optional<std::string> start_problem(const StartFacts& facts);

}  // namespace quorin::shell
