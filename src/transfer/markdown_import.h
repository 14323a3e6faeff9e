#pragma once
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/json.h"

namespace quorin {

// Imports picked Markdown files and folders into a notebook: built whole in a staging folder, then
// merged into the target by renames, and taken back again if the merge fails.
Result<Json> import_markdown(const std::vector<std::string>& paths,
                             const std::string& target_notebook_path);

}  // namespace quorin
