#pragma once
// The back end's one error type and the result type every operation returns.
// Errors are values: nothing is thrown across the command boundary except a real internal fault.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

namespace quorin {

class AppError {
 public:
  enum class Kind { Message, Io, Json };

  // A user-facing refusal, shown as it is.
  static AppError message(std::string text) { return {Kind::Message, std::move(text)}; }
  // A file-system or process failure with a system code: what the user reads for it (see
  // user_error_text), which ends with the system's "<system message> (os error N)".
  static AppError io(const std::error_code& code);
  static AppError io(int errno_value) {
    return io(std::error_code(errno_value, std::system_category()));
  }
  // A file-system failure without a system code, such as "文件不是有效的 UTF-8 文本".
  static AppError io_text(std::string text) { return {Kind::Io, std::move(text)}; }
  // A JSON failure; the position, when known, is appended as " at line L column C".
  static AppError json(std::string description,
                       std::optional<std::pair<size_t, size_t>> line_column = std::nullopt);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  bool operator==(const AppError&) const = default;

 private:
  AppError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

// The error text that a command's reply carries.
std::string error_to_json(const AppError& error);

// A value that an error text quotes (a command name, a string argument, a JSON token): at most its
// first kQuotedChars characters, then "…", so an oversized input is never echoed back whole.
inline constexpr size_t kQuotedChars = 200;
std::string quoted_prefix(std::string_view text);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(AppError error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const AppError& error() const& { return std::get<1>(state_); }
  AppError&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, AppError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(AppError error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const AppError& error() const& { return *error_; }
  AppError&& error() && { return std::move(*error_); }

 private:
  std::optional<AppError> error_;
};

using Status = Result<void>;

}  // namespace quorin

// Returns early from the enclosing function with the error of a failed Result.
#define QUORIN_TRY(expr)                                                        \
  do {                                                                          \
    auto&& quorin_try_result_ = (expr);                                         \
    if (!quorin_try_result_.ok()) return std::move(quorin_try_result_).error(); \
  } while (0)

#define QUORIN_CONCAT_INNER(a, b) a##b
#define QUORIN_CONCAT(a, b) QUORIN_CONCAT_INNER(a, b)
// Declares `decl` from the value of a Result, or returns its error.
#define QUORIN_ASSIGN(decl, expr) \
  QUORIN_ASSIGN_IMPL(QUORIN_CONCAT(quorin_assign_, __LINE__), decl, expr)
#define QUORIN_ASSIGN_IMPL(tmp, decl, expr)     \
  auto tmp = (expr);                            \
  if (!tmp.ok()) return std::move(tmp).error(); \
  decl = std::move(tmp).value()
