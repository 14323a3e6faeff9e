#pragma once
// The title heading: the first line "# <title>" of a note's Markdown file follows the note's name.
// The inline wrapper around the old title (bold, code, <mark …>, …) is kept around the new one.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin {

// The text with its first line made the heading of `title`, and every CRLF turned into LF.
std::string rewrite_title_text(std::string_view text, std::string_view title);

// Rewrites the file's first line with rewrite_title_text. Best effort: a file that cannot be read,
// is not UTF-8 or cannot be written is left as it was, and the caller goes on.
void rewrite_title_heading(const std::filesystem::path& markdown_file, std::string_view title);

}  // namespace quorin
