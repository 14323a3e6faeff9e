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
    return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(U_FAILURE(status) ? nullptr : opened, &ucasemap_close);
  }();
  if (!map) return std::string(text);
  std::string out(text.size() * 3 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucasemap_utf8FoldCase(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                         static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<size_t>(length));
  return out;
}

bool child_name_taken(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  if (fs::exists(folder / std::string(name), ec)) return true;
  std::string wanted = fold_case(name);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    if (fold_case(entry.filename().string()) != wanted) continue;
    std::error_code exists_ec;
    if (fs::exists(entry, exists_ec)) return true;
  }
  return false;
}

std::string unique_child_name(const fs::path& folder, const std::string& base) { return FolderNames(folder).unique(base); }

FolderNames::FolderNames(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code exists_ec;
    if (fs::exists(it->path(), exists_ec)) folded_.insert(fold_case(name));
    entries_.insert(std::move(name));
  }
}

bool FolderNames::taken(std::string_view name) const { return folded_.count(fold_case(name)) > 0; }

bool FolderNames::has_entry(std::string_view name) const { return entries_.count(std::string(name)) > 0; }

std::string FolderNames::unique(const std::string& base) const {
  if (!taken(base)) return base;
  for (unsigned long n = 2;; ++n) {
    std::string candidate = base + " " + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

void FolderNames::add(const std::string& name) {
  folded_.insert(fold_case(name));
  entries_.insert(name);
}

}  // namespace quorin
