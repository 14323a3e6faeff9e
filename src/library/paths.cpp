/*
 * Builds the data folder's paths and turns library-relative text into absolute folders. The text
 * is first split and checked without the disk; then each name is tested against the Windows rules
 * and each step for being a link. Opening a folder takes a direct route through the platform layer
 * and returns to that step-by-step walk to settle what to refuse. User-supplied names go through
 * the same Windows rules, with further checks on their trimmed form.
 */
#include "library/paths.h"

#include <array>
#include <cerrno>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "library/text.h"
#include "platform/platform.h"

namespace quorin {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// `upper` must already be in upper case, since only `text` is converted.
bool equals_ascii_upper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (ascii_upper(text[i]) != upper[i]) return false;
  return true;
}

// Only the part before the first dot counts, without trailing white space: "con .txt" gives "con"
// and is reserved.
bool is_reserved_stem(std::string_view name) {
  std::string_view stem = trimmed_end_view(name.substr(0, name.find('.')));
  for (std::string_view reserved : {"CON", "PRN", "AUX", "NUL"})
    if (equals_ascii_upper(stem, reserved)) return true;
  // A shorter stem cannot hold a three-letter prefix and a digit, and the substr(3) below needs at
  // least three bytes.
  if (stem.size() < 4) return false;
  std::string_view prefix = std::string_view(stem).substr(0, 3);
  if (!equals_ascii_upper(prefix, "COM") && !equals_ascii_upper(prefix, "LPT")) return false;
  std::string_view digit = std::string_view(stem).substr(3);
  // "COM1" to "COM9" are reserved; "COM0" and "COM10" are not.
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  // The superscript digits take two bytes each in UTF-8, so they are compared as strings.
  return digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3";
}

}  // namespace

Result<fs::path> data_dir() {
  auto base = platform::user_data_base_dir();
  if (!base) return AppError::message(std::string(kNoDataDir));
  return *base / std::string(kDataFolderName);
}

Result<fs::path> library_root() {
  QUORIN_ASSIGN(fs::path dir, data_dir());
  return dir / std::string(kLibraryFolderName);
}

Result<fs::path> trash_root() {
  QUORIN_ASSIGN(fs::path dir, data_dir());
  return dir / std::string(kTrashFolderName);
}

bool is_valid_windows_name(std::string_view name) {
  // Every character the rules name is ASCII, and no byte of a longer UTF-8 sequence is below
  // 0x80, so the bytes are tested one by one.
  if (name.empty() || !is_valid_utf8(name)) return false;
  // Windows drops trailing spaces and dots, so such a name would reach another item there. This
  // also refuses "." and "..".
  if (name.back() == ' ' || name.back() == '.') return false;
  for (unsigned char c : name) {
    if (c < 0x20) return false;
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '/':
      case '\\':
      case '|':
      case '?':
      case '*':
        return false;
      default:
        break;
    }
  }
  return !is_reserved_stem(name);
}

namespace {

// The names of a library-relative path, after the checks that need no disk.
Result<std::vector<std::string_view>> path_components(std::string_view path) {
  auto invalid = [] { return AppError::message(std::string(kInvalidRelativePath)); };
  if (path.empty() || path.find('\\') != std::string_view::npos) return invalid();
  if (path.front() == '/') return invalid();  // a root, or a UNC or device prefix
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':')
    return invalid();  // a drive prefix
  // No longer path names anything the system can reach; refused before it is taken apart.
  QUORIN_TRY(platform::check_path_length(path));

  std::vector<std::string_view> components;
  bool first = true;
  size_t start = 0;
  // Empty segments are dropped, so "a//b/" yields "a" and "b". The views point into the caller's
  // text, which must outlive them.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty()) continue;
    if (segment == ".") {
      // A leading "." is refused, while a later one is dropped: "./a" fails, but "a/./b" gives "a"
      // and "b".
      if (first) return invalid();
      continue;
    }
    // Refused even where it would stay inside the library, as in "a/../b"; nothing is collapsed.
    if (segment == "..") return invalid();
    first = false;
    components.push_back(segment);
  }
  if (components.empty()) return invalid();
  return components;
}

}  // namespace

Result<std::string> normalize_library_path(std::string_view path) {
  // Resolved only for its refusals; the absolute path is not needed here.
  QUORIN_TRY(resolve_library_path(path));
  QUORIN_ASSIGN(std::vector<std::string_view> components, path_components(path));
  std::string out;
  for (std::string_view component : components) {
    if (!out.empty()) out += '/';
    out += component;
  }
  return out;
}

Result<fs::path> resolve_library_path(std::string_view path) {
  QUORIN_ASSIGN(std::vector<std::string_view> components, path_components(path));
  QUORIN_ASSIGN(fs::path built, library_root());
  // Each prefix is tested before the next name is added: for "a/b" first "a" below the root, then
  // "a/b". The first offending name therefore decides which error is returned.
  for (std::string_view component : components) {
    if (!is_valid_windows_name(component))
      return AppError::message(std::string(kWindowsNameInPath));
    built /= std::string(component);
    if (platform::is_link(built)) return AppError::message(std::string(kPathThroughLink));
  }
  return built;
}

Result<OpenedFolder> open_library_folder(std::string_view path) {
  QUORIN_ASSIGN(std::vector<std::string_view> components, path_components(path));
  // A bad name must not reach the open call. The step-by-step walk supplies the error, so a link
  // earlier in the path is reported ahead of a bad name after it.
  for (std::string_view component : components)
    if (!is_valid_windows_name(component))
      return resolve_library_path(path).error();  // its refusal, in its order
  QUORIN_ASSIGN(fs::path root, library_root());
  std::string relative;
  fs::path built = root;
  for (std::string_view component : components) {
    if (!relative.empty()) relative += '/';
    relative += component;
    built /= std::string(component);
  }
  int error = 0;
  auto opened = platform::Folder::open_beneath(root, relative, error);
  // Whatever else stopped the look-up (a link, a file on the way), the walk by names decides
  // what to refuse, as for every other path.
  if (!opened && error != ENOENT) QUORIN_TRY(resolve_library_path(path));
  return OpenedFolder{std::move(built), std::move(opened)};
}

// Tests the given folder alone, not the ones above it.
Status refuse_link_on_the_way(const fs::path& folder) {
  if (platform::is_link(folder)) return AppError::message(std::string(kPathThroughLink));
  return {};
}

Status validate_name(std::string_view name) {
  auto windows_refusal = [] {
    return AppError::message("名称包含 Windows 不支持的字符、保留名称或结尾空格/句点");
  };
  if (!is_valid_windows_name(name)) return windows_refusal();
  std::string trimmed = trim_white_space(name);
  if (trimmed.empty()) return AppError::message("名称不能为空");
  // Tested after trimming, so " .x" is refused too. The tree walk skips readable names that start
  // with a dot, so such an item would not be listed.
  if (trimmed.front() == '.') return AppError::message("名称不能以 . 开头");
  // The name is stored trimmed, so the trimmed form must pass too (" CON" would become "CON").
  if (!is_valid_windows_name(trimmed)) return windows_refusal();
  return {};
}

// Expects a path without a trailing slash: "a/b" gives "b", but "a/b/" gives an empty string.
std::string last_path_segment(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// "a/b" with the name "c" becomes "a/c"; a path of one name is replaced whole.
std::string replace_last_segment(std::string_view path, std::string_view name) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string(name);
  return std::string(path.substr(0, slash + 1)) + std::string(name);
}

Result<fs::path> note_markdown_path(std::string_view path) {
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(path));
  std::string name = folder.filename().string();
  if (name.empty() || !is_valid_utf8(name)) name = "note";
  return note_markdown_file(folder, name);
}

fs::path note_markdown_file(const fs::path& folder, std::string_view name) {
  // The extension is appended to the text, so a dot in the name survives: "v1.2" gives "v1.2.md".
  return folder / (std::string(name) + ".md");
}

fs::path note_markdown_file(const fs::path& folder) {
  return note_markdown_file(folder, folder.filename().string());
}

std::string path_to_display(const fs::path& path) {
  const std::string& raw = path.native();
  std::string out;
  out.reserve(raw.size());
  int32_t i = 0, length = static_cast<int32_t>(raw.size());
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    // Advances `i` past one sequence and sets `c` negative when it is ill-formed. The bytes 61 FF
    // 62 thus become "a", the replacement character and "b".
    U8_NEXT(raw.data(), i, length, c);
    if (c < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(raw, static_cast<size_t>(start), static_cast<size_t>(i - start));
  }
  return out;
}

}  // namespace quorin
