#pragma once
// The texts a user reads for a failure of the system (a file-system call with an error code).
// The system's own text, such as "File name too long (os error 36)", is English whatever the
// interface's language, and names no limit; the user reads what went wrong in Chinese, the
// page's English table translates it, and the system's text follows in brackets so that nothing
// is hidden.

#include <cstddef>
#include <string>
#include <system_error>

namespace quorin {

// The system's text for a code: "<system message> (os error N)".
std::string system_error_text(const std::error_code& code);

// What a user reads for a system failure: for the errors a library command meets (no
// permission, no space, a read-only file system, a missing item, a name too long, ...) a Chinese
// sentence with the system's text in brackets; any other code as the system's text alone.
std::string user_error_text(const std::error_code& code);

// A name longer than the file system takes: its limit for what the user names, in bytes, and
// how many bytes a Chinese character takes, with the system's text for ENAMETOOLONG in brackets.
std::string name_too_long_text(size_t limit_bytes);

}  // namespace quorin
