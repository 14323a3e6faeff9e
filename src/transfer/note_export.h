#pragma once
#include <string>

#include "core/app_error.h"
#include "core/json.h"

namespace quorin {

// Exports one note as a new folder holding its Markdown file and its "assets", assembled in a
// ".jqv-export-" folder beside the destination and renamed into place without replacing anything.
Result<Json> export_note(const std::string& destination, const std::string& note_path);

}  // namespace quorin
