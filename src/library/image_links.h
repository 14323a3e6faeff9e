#pragma once
// Carrying the local images of a Markdown text into a note: each local image is copied once into
// the note's "assets" folder as "<uuid>.<ext>" and its link rewritten to the copy. Web images,
// data URLs and protocol-relative links stay. Every local image must exist and lie inside `root`,
// or the whole call fails. Runs inside the caller's operation and storage lock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace quorin {

namespace fs = std::filesystem;

// source_file: the file the text is taken to come from (relative links resolve from its folder;
// it is never read). root: canonical folder that every image must lie in. note_dir: the
// destination note folder. total: the operation's running byte total (see tree_copy.h).
// missing: null, and an image that does not exist fails the call ("图片不存在：…"); else such an
// image keeps its link as written and its destination is appended here (an import of old notes
// is not stopped by one dead link).
Result<std::string> rewrite_markdown_images(std::string_view markdown, const fs::path& source_file,
                                            const fs::path& root, const fs::path& note_dir,
                                            uint64_t& total,
                                            std::vector<std::string>* missing = nullptr);

// Percent-decodes an image destination ("%" and two hexadecimal digits); a "%" among the last two
// bytes stays. None when the two bytes after a "%" are not hexadecimal.
std::optional<std::string> percent_decode_image_path(std::string_view destination);

}  // namespace quorin
