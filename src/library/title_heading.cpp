/*
 * Puts a note's title into the first line of its Markdown text. An existing "# " line keeps its
 * spacing and its outermost inline wrapper around the new title; without such a line a new heading
 * goes in front. The file function reads the text, passes it through rewrite_title_text and writes
 * the result back, dropping errors on both sides.
 */
#include "library/title_heading.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <optional>

#include "library/files.h"
#include "library/text.h"

namespace quorin {
namespace {

constexpr std::string_view kUntitledNote = "未命名笔记";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool wrapped_in(std::string_view text, std::string_view open, std::string_view close,
                size_t min_length) {
  return text.size() >= min_length && starts_with(text, open) && ends_with(text, close);
}

// The attribute text of an HTML tag that wraps the whole text, as in `<mark class="x">…</mark>`.
class TagWrapper {
 public:
  explicit TagWrapper(const char* pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The dollar option makes "$" match only at the very end, not before a final newline. If the
    // pattern does not compile, `code_` stays null and attributes() finds nothing, so the title is
    // written without the tag.
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                              PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr));
  }

  std::optional<std::string> attributes(std::string_view text) const {
    if (!code_) return std::nullopt;
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr), &pcre2_match_data_free);
    int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                         match.get(), nullptr);
    // A negative result is a failed match or an error; 2 means that the whole match and group 1
    // are both set. A tag without attributes yields an empty string, which still counts as found.
    if (rc < 2) return std::nullopt;
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
    return std::string(text.substr(ovector[2], ovector[3] - ovector[2]));
  }

 private:
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code_{nullptr, &pcre2_code_free};
};

// Only the two ends are compared, and just one layer is kept: "**`Old`**" becomes "**New**".
// Double marks are tried before single ones, and the minimum lengths of the double marks keep
// opening and closing from overlapping, so "***" is no wrapper and gives the plain title.
std::string new_heading_body(std::string_view inner, const std::string& title) {
  if (wrapped_in(inner, "**", "**", 4)) return "**" + title + "**";
  if (wrapped_in(inner, "__", "__", 4)) return "__" + title + "__";
  if (wrapped_in(inner, "~~", "~~", 4)) return "~~" + title + "~~";
  if (wrapped_in(inner, "`", "`", 2)) return "`" + title + "`";
  if (wrapped_in(inner, "<u>", "</u>", 7)) return "<u>" + title + "</u>";
  if (wrapped_in(inner, "*", "*", 1) && !starts_with(inner, "**") && !ends_with(inner, "**"))
    return "*" + title + "*";
  if (wrapped_in(inner, "_", "_", 1) && !starts_with(inner, "__") && !ends_with(inner, "__"))
    return "_" + title + "_";
  static const TagWrapper mark("(?is)^<mark([^>]*)>.*</mark>$");
  if (auto attributes = mark.attributes(inner))
    return "<mark" + *attributes + ">" + title + "</mark>";
  static const TagWrapper span("(?is)^<span([^>]*)>.*</span>$");
  if (auto attributes = span.attributes(inner))
    return "<span" + *attributes + ">" + title + "</span>";
  return title;
}

}  // namespace

std::string rewrite_title_text(std::string_view original, std::string_view title) {
  // Done first, so that no "\r" of a CRLF ends up in the first line or its trailing space. The
  // views below point into `text`, which must stay unchanged while they are used.
  std::string text = normalize_line_endings(original);
  size_t line_end = text.find('\n');
  std::string_view first_line = std::string_view(text).substr(0, line_end);
  std::string_view rest =
      line_end == std::string::npos ? std::string_view() : std::string_view(text).substr(line_end);

  if (starts_with(first_line, "# ")) {
    std::string new_title = trim_white_space(title);
    if (new_title.empty()) new_title = kUntitledNote;
    std::string_view body = first_line.substr(2);
    std::string inner = trim_white_space(body);
    if (inner.empty()) return "# " + new_title + std::string(rest);
    // Splits off the outer spaces. For a body of two spaces, "**Old**" and one space, the trimmed
    // end is 9 and the inner length 7, so `lead` is the first 2 bytes and `trail` the last one.
    size_t inner_end = trim_white_space_end(body).size();
    std::string_view lead = body.substr(0, inner_end - inner.size());
    std::string_view trail = body.substr(inner_end);
    return "# " + std::string(lead) + new_heading_body(inner, new_title) + std::string(trail) +
           std::string(rest);
  }

  // No title heading: the title is put in front as given, and the old first line follows it.
  if (trim_white_space(text).empty()) return "# " + std::string(title) + "\n";
  // Blank lines at the top are dropped: "\n\nBody" becomes the heading followed by "Body". The
  // search cannot fail, since text of white space alone has returned above.
  size_t content_start = text.find_first_not_of('\n');
  return "# " + std::string(title) + "\n" + text.substr(content_start);
}

void rewrite_title_heading(const std::filesystem::path& markdown_file, std::string_view title) {
  auto text = read_text_file(markdown_file);
  if (!text.ok()) return;
  // Written back even when unchanged: the line endings become LF in every case.
  (void)write_atomic(markdown_file, rewrite_title_text(*text, title));
}

}  // namespace quorin
