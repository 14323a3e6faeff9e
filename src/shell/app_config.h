#pragma once
// The application configuration built into the program (config/app.json): the product, the main
// window, the size of further windows, the page's permissions and the local-file scope.

#include <string>
#include <vector>

#include "core/app_error.h"

namespace quorin::shell {

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool visible = true;
  bool focus = true;
  bool maximized = false;
  bool fullscreen = false;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;  // labels, or a prefix followed by "*"
  std::vector<std::string> permissions;  // the shell services the pages may call
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  WindowConfig content_window;  // defaults of the windows the page opens; label is the prefix
  std::string csp;
  std::vector<Capability> capabilities;

  // True when a window with this label may call the service.
  bool permits(const std::string& label, const std::string& service) const;
};

// Reads the configuration compiled into the program. Throws on a faulty configuration: it is a
// fault of the build, not of the user's data.
AppConfig generate_context();

}  // namespace quorin::shell
