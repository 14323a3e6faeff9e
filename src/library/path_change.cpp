/*
 * Turns a rename or move into one JSON record, which serves both as the event for the other
 * windows and as the command's reply. The event goes out before the reply is built.
 */
#include "library/path_change.h"

namespace quorin {
namespace {
// An absent text becomes null, so the record keeps all its keys.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}
}  // namespace

Json serialize_path_change(const PathChange& change) {
  Json record = Json::object();
  record["from"] = change.from;
  record["to"] = change.to;
  record["kind"] = change.kind;
  record["before"] = optional_text(change.before);
  record["after"] = optional_text(change.after);
  return record;
}

void emit_path_changed(AppHandle& app, const std::string& caller_window, const PathChange& change) {
  Json payload = serialize_path_change(change);
  for (const std::string& label : app.window_labels()) {
    if (label == caller_window) continue;
    // One window's failure must not keep the event from the others, nor fail the command.
    try {
      app.emit(std::string(kPathChangedEvent), {label}, payload);
    } catch (const std::exception&) {
    }
  }
}

Json announce_path_change(AppHandle& app, const std::string& caller_window,
                          const PathChange& change) {
  // An unchanged path sends no event, yet the caller still gets its record.
  if (change.to != change.from) emit_path_changed(app, caller_window, change);
  return serialize_path_change(change);
}

}  // namespace quorin
