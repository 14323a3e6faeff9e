#include "core/app_error.h"

namespace quorin {

AppError AppError::io(const std::error_code& code) {
  return {Kind::Io, code.message() + " (os error " + std::to_string(code.value()) + ")"};
}

AppError AppError::json(std::string description, std::optional<std::pair<size_t, size_t>> line_column) {
  if (line_column)
    description += " at line " + std::to_string(line_column->first) + " column " + std::to_string(line_column->second);
  return {Kind::Json, std::move(description)};
}

std::string error_to_json(const AppError& error) { return error.text(); }

}  // namespace quorin
