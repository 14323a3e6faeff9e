#pragma once
// Storing one image in a note's "assets" folder: from a Base64 data URL, a web address or a
// local file. Runs on the blocking pool inside the storage lock, which the caller holds.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace quorin {

namespace fs = std::filesystem;

// Returns "assets/<stored name>", the link text the page puts into the note.
Result<std::string> run_store_note_asset(std::string_view note_path, std::string_view source);

// A path in `folder` that names nothing yet: name, then "stem (2).ext", "stem (3).ext", …
fs::path unique_child_path(const fs::path& folder, const std::string& name);

// The bytes of a "data:image/…;base64," URL; strict Base64 and the payload size limit.
Result<std::string> decode_image_data_url(std::string_view url);

}  // namespace quorin
