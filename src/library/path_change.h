#pragma once
// The record of a rename or move, and its announcement to the other windows.
// The commands announce a change while they still hold the storage lock and before they reply,
// so no other library command runs between the change on disk and the event.

#include <optional>
#include <string>

#include "core/app_handle.h"
#include "core/json.h"

namespace quorin {

inline constexpr std::string_view kPathChangedEvent = "jqv-path-changed";

struct PathChange {
  std::string from;
  std::string to;
  std::string kind;  // "note" or "notebook"
  std::optional<std::string> before;  // a note's whole text before and after; null for notebooks
  std::optional<std::string> after;
};

Json serialize_path_change(const PathChange& change);

// Sends "jqv-path-changed" to every open window except the caller, once each. Never fails.
void emit_path_changed(AppHandle& app, const std::string& caller_window, const PathChange& change);

// The command's result: announces the change when the path changed, then returns the record.
Json announce_path_change(AppHandle& app, const std::string& caller_window,
                          const PathChange& change);

}  // namespace quorin
