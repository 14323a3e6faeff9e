#pragma once
// What the command handlers need of the running application: its windows and its events.
// The Qt shell implements it for the program; the command driver implements it headless.
// Every member may be called from any thread (the shell posts to its event loop itself).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/json.h"

namespace quorin {

class Lifecycle;

// The tray menu's two item texts, in the language chosen when the icon is created.
struct TrayMenuTexts {
  std::string show;
  std::string quit;
};

// Page size and margins of a printed PDF, in millimetres.
struct PdfPageLayout {
  double width_mm = 0;
  double height_mm = 0;
  double margin_top_mm = 0;
  double margin_right_mm = 0;
  double margin_bottom_mm = 0;
  double margin_left_mm = 0;
  bool print_backgrounds = true;
  bool print_header_footer = false;
};

// Called once when the web view has finished printing: true when it reports the file written.
using PdfPrintDone = std::function<void(bool printed)>;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Labels of the windows that exist now.
  virtual std::vector<std::string> window_labels() const = 0;

  // Sends an event to each listed window; a page receives only events addressed to its window.
  virtual void emit(const std::string& event, const std::vector<std::string>& to,
                    const Json& payload) = 0;

  // Closes the window at once, without asking its page (the end of a close handshake).
  virtual Status destroy_window(const std::string& label);

  // Hands the printing of a window's page into `file` to the event loop and returns at once.
  // Fails only when the hand-over itself fails; `done` is then never called. Otherwise `done` is
  // called at most once, on the event loop; when the window or its web view is gone before or
  // during the print, every copy of `done` is destroyed without a call instead.
  virtual Status print_window_to_pdf(const std::string& window, const std::filesystem::path& file,
                                     const PdfPageLayout& layout, PdfPrintDone done);

  // Windows, tray and exit, for the preferences, the tray and the close handshake. The defaults
  // serve the headless driver, which has no window system.

  // Sends an event to one window; fails when it cannot be delivered (the window is gone).
  // Default: emit() to the window when window_labels() lists it.
  virtual Status emit_to(const std::string& event, const std::string& label, const Json& payload);
  // Makes the window visible, without focusing it or restoring it from the minimized state.
  virtual Status show_window(const std::string& label);
  virtual Status hide_window(const std::string& label);
  virtual Status focus_window(const std::string& label);
  virtual Status unminimize_window(const std::string& label);
  // A minimized window counts as visible.
  virtual Result<bool> is_window_visible(const std::string& label);
  // Asks the event loop to exit with the code; the request goes through
  // Lifecycle::handle_exit_requested like every other. Fails when the loop takes no more requests.
  // Default: nothing (there is no event loop to end).
  virtual Status request_exit(int code);

  // The tray icon "quorin-note-editor-tray": whether the desktop has a tray to show it in,
  // whether it exists, creating it (the failure text is the whole user-facing message), removing
  // it. Defaults: no tray host, no tray, creation fails, removal does nothing.
  virtual bool has_tray_host();
  virtual bool has_tray_icon();
  virtual Status create_tray_icon(const TrayMenuTexts& texts);
  virtual void remove_tray_icon();

  // The close state. Default: one process-wide record (defined with the lifecycle).
  virtual Lifecycle& lifecycle();
};

// The failure of a handler that needs the window system where there is none (the command driver).
inline AppError no_window_system() { return AppError::message("window system not available"); }

inline Status AppHandle::destroy_window(const std::string&) { return no_window_system(); }
inline Status AppHandle::print_window_to_pdf(const std::string&, const std::filesystem::path&,
                                             const PdfPageLayout&, PdfPrintDone) {
  return no_window_system();
}

}  // namespace quorin
