/*
 * Builds error texts: system codes and JSON positions are folded into one string, and quoted input
 * is cut by characters, not bytes.
 */
#include "core/app_error.h"

#include "core/system_errors.h"

namespace quorin {

AppError AppError::io(const std::error_code& code) { return {Kind::Io, user_error_text(code)}; }

AppError AppError::json(std::string description,
                        std::optional<std::pair<size_t, size_t>> line_column) {
  if (line_column)
    description += " at line " + std::to_string(line_column->first) + " column " +
                   std::to_string(line_column->second);
  return {Kind::Json, std::move(description)};
}

std::string error_to_json(const AppError& error) { return error.text(); }

std::string quoted_prefix(std::string_view text) {
  size_t chars = 0;
  // The count is compared before it is incremented, so 200 characters pass whole; at the start of
  // the 201st the text is cut, which keeps UTF-8 sequences intact.
  for (size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that does not continue one (10xxxxxx).
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == kQuotedChars)
      return std::string(text.substr(0, i)) + "…";
  }
  return std::string(text);
}

}  // namespace quorin
