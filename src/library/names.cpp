/*
 * Folds names for sorting and finds free names in a folder. The two jobs are separate: folding
 * goes through ICU and returns the text unchanged when ICU reports an error, while the search for
 * a free name relies on the file system alone.
 */
#include "library/names.h"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <memory>
#include <system_error>

namespace quorin {

std::string fold_case(std::string_view text) {
  // One case map per thread: opening one costs more than folding a short name.
  thread_local std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* opened = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(
        U_FAILURE(status) ? nullptr : opened, &ucasemap_close);
  }();
  if (!map) return std::string(text);
  // Room for three bytes per input byte plus four, so 10 bytes get 34; the string is cut to the
  // reported length afterwards.
  std::string out(text.size() * 3 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucasemap_utf8FoldCase(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                         text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<size_t>(length));
  return out;
}

bool child_name_taken(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  // With an error_code a failed lookup does not throw but yields false, so the name counts as
  // free.
  return fs::exists(folder / std::string(name), ec);
}

// The number is added to the whole base: a taken "A 2" becomes "A 2 2". Nothing reserves the
// result.
std::string unique_child_name(const fs::path& folder, const std::string& base) {
  if (!child_name_taken(folder, base)) return base;
  for (unsigned long n = 2;; ++n) {
    std::string candidate = base + " " + std::to_string(n);
    if (!child_name_taken(folder, candidate)) return candidate;
  }
}

}  // namespace quorin
