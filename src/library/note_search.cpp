#include "library/note_search.h"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "lib/handlers.h"
#include "library/note_text.h"
#include "library/text.h"

namespace quorin {
namespace {

constexpr size_t kCharsBeforeMatch = 35;
constexpr size_t kExcerptChars = 150;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t count_chars(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += !is_continuation(c);
  return n;
}

// The byte offset of the character with index `chars` (or the end).
size_t byte_of_char(std::string_view text, size_t chars) {
  size_t i = 0;
  for (; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    if (chars == 0) return i;
    --chars;
  }
  return text.size();
}

std::string_view first_chars(std::string_view text, size_t chars) { return text.substr(0, byte_of_char(text, chars)); }

// A line ends at "\n", which is not part of it; such a line also loses one "\r" before it. After a
// final "\n" there is no empty line, and an empty text has no lines.
struct Lines {
  std::string_view text;
  size_t at = 0;
  bool next(std::string_view& line) {
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      line = text.substr(at);
      at = text.size();
      return true;
    }
    line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    return true;
  }
};

class LowerCaser {
 public:
  LowerCaser() {
    UErrorCode status = U_ZERO_ERROR;
    map_.reset(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  }
  std::string lower(std::string_view text) {
    std::string out(text.size() + text.size() / 2 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      int32_t length = ucasemap_utf8ToLower(map_.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                            static_cast<int32_t>(text.size()), &status);
      if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(length), '\0');
        continue;
      }
      if (U_FAILURE(status)) return std::string(text);
      out.resize(static_cast<size_t>(length));
      return out;
    }
    return std::string(text);
  }

 private:
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map_{nullptr, &ucasemap_close};
};

LowerCaser& lower_caser() {
  thread_local LowerCaser caser;
  return caser;
}

std::string path_hit_excerpt(std::string_view text) {
  Lines lines{text};
  std::string_view line;
  if (!lines.next(line)) return {};
  std::string excerpt;
  size_t chars = 0;
  bool first = true;
  while (chars < kExcerptChars && lines.next(line)) {
    if (!first) {
      excerpt.push_back(' ');
      ++chars;
    }
    first = false;
    std::string_view part = first_chars(line, kExcerptChars - std::min(chars, kExcerptChars));
    excerpt += part;
    chars += count_chars(part);
  }
  return std::string(first_chars(excerpt, kExcerptChars));
}

bool search_notes_of(const NotebookNode& notebook, std::string_view query, std::vector<SearchHit>& hits) {
  for (const NoteSummary& note : notebook.notes) {
    auto text = read_note_content(note.id);
    if (!text.ok()) continue;  // gone since the listing, not UTF-8, unreadable: skip it
    if (auto hit = match_note(note, *text, query)) hits.push_back(std::move(*hit));
    if (hits.size() >= kMaxSearchHits) return false;
  }
  for (const NotebookNode& child : notebook.children)
    if (!search_notes_of(child, query, hits)) return false;
  return true;
}

}  // namespace

std::string lower_case_full(std::string_view text) { return lower_caser().lower(text); }

std::optional<SearchHit> match_note(const NoteSummary& note, std::string_view text, std::string_view query) {
  // Lower-casing the whole text equals lower-casing each line: line ends are neither cased nor
  // case-ignorable, so no mapping looks across them. The first match in the whole text is in the
  // first matching line, unless the query holds a line end, which no line can contain.
  if (query.find('\n') == std::string_view::npos) {
    std::string lowered = lower_case_full(text);
    size_t found = lowered.find(query);
    if (found != std::string::npos) {
      uint64_t number = 1 + static_cast<uint64_t>(std::count(lowered.begin(), lowered.begin() + found, '\n'));
      Lines lines{text};
      std::string_view line;
      for (uint64_t n = 0; n < number; ++n) lines.next(line);
      std::string lowered_line = lower_case_full(line);
      size_t at = lowered_line.find(query);
      if (at != std::string::npos) {
        size_t m = count_chars(std::string_view(lowered_line).substr(0, at));
        size_t start = m > kCharsBeforeMatch ? m - kCharsBeforeMatch : 0;
        std::string_view rest = line.substr(byte_of_char(line, start));
        return SearchHit{note.id, note.title, std::string(first_chars(rest, kExcerptChars)), number};
      }
    }
  }
  if (lower_case_full(note.id).find(query) != std::string::npos)
    return SearchHit{note.id, note.title, path_hit_excerpt(text), 1};
  return std::nullopt;
}

void search_notebook_tree(const std::vector<NotebookNode>& notebooks, std::string_view query,
                          std::vector<SearchHit>& hits) {
  for (const NotebookNode& notebook : notebooks)
    if (!search_notes_of(notebook, query, hits)) return;
}

Result<std::vector<SearchHit>> run_note_search(std::string_view query) {
  std::string lowered = lower_case_full(trim_white_space(query));
  std::vector<SearchHit> hits;
  if (lowered.empty()) return hits;
  QUORIN_ASSIGN(std::vector<NotebookNode> tree, list_notebooks_tree());
  search_notebook_tree(tree, lowered, hits);
  return hits;
}

Json serialize_search_hits(const std::vector<SearchHit>& hits) {
  Json list = Json::array();
  for (const SearchHit& hit : hits)
    list.push_back(Json{{"path", hit.path}, {"title", hit.title}, {"excerpt", hit.excerpt}, {"line", hit.line}});
  return list;
}

namespace commands {

Result<Json> search_notes(const Text& query) {
  QUORIN_ASSIGN(std::vector<SearchHit> hits, run_note_search(query));
  return serialize_search_hits(hits);
}

}  // namespace commands
}  // namespace quorin
