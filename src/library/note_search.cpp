#include "library/note_search.h"

#include <string.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

#include "library/library_commands.h"
#include "library/note_text.h"
#include "library/paths.h"
#include "library/text.h"
#include "platform/platform.h"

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

std::string_view first_chars(std::string_view text, size_t chars) {
  return text.substr(0, byte_of_char(text, chars));
}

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
  void lower(std::string_view text, std::string& out) {
    out.resize(text.size() + text.size() / 2 + 16);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      int32_t length =
          ucasemap_utf8ToLower(map_.get(), out.data(), static_cast<int32_t>(out.size()),
                               text.data(), static_cast<int32_t>(text.size()), &status);
      if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(length), '\0');
        continue;
      }
      if (U_FAILURE(status)) break;
      out.resize(static_cast<size_t>(length));
      return;
    }
    out.assign(text);
  }

 private:
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map_{nullptr, &ucasemap_close};
};

LowerCaser& lower_caser() {
  thread_local LowerCaser caser;
  return caser;
}

char* put_utf8(char* out, UChar32 c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The full lower-case mapping of the root locale is the simple per-character mapping except for
// two characters: capital I with dot above (two characters) and capital sigma (its form depends
// on the neighbouring letters). Without a sigma the text is lowered here character by character,
// ASCII eight bytes at a time; false hands the text to ICU (a sigma, or malformed UTF-8).
bool lower_without_context(std::string_view text, std::string& out) {
  out.resize(text.size() + text.size() / 2 + 8);  // no character grows by more than half
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  char* o = out.data();
  while (p < end) {
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      constexpr uint64_t ones = 0x0101010101010101ull;
      uint64_t at_least_a = (word + ones * (0x80 - 'A')) & ones * 0x80;
      uint64_t above_z = (word + ones * (0x80 - 'Z' - 1)) & ones * 0x80;
      word |= (at_least_a & ~above_z) >> 2;  // 0x80 >> 2 is the case bit 0x20
      std::memcpy(o, &word, 8);
      p += 8;
      o += 8;
    }
    if (p == end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      *o++ = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
      ++p;
      continue;
    }
    int32_t i = 0, length = static_cast<int32_t>(std::min<ptrdiff_t>(end - p, 4));
    UChar32 cp;
    U8_NEXT(p, i, length, cp);
    if (cp < 0 || cp == 0x03A3) return false;
    if (cp >= 0x3000 && cp <= 0x9FFF) {  // CJK: no letter case
      std::memcpy(o, p, 3);
      o += 3;
    } else if (cp == 0x0130) {
      o = put_utf8(put_utf8(o, 'i'), 0x0307);
    } else {
      o = put_utf8(o, u_tolower(cp));
    }
    p += i;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return true;
}

void lower_into(std::string_view text, std::string& out) {
  if (!lower_without_context(text, out)) lower_caser().lower(text, out);
}

// Code points that some other character lowers into (the targets of every mapping that changes
// a character). A query character outside this set, and unchanged by lowering, can only come
// from itself in the text.
bool is_lowering_target(UChar32 c) {
  static const std::unordered_set<UChar32> targets = [] {
    std::unordered_set<UChar32> out{'i', 0x0307, 0x03C3, 0x03C2};  // İ → i̇, Σ → σ or ς
    for (UChar32 x = 0; x <= 0x10FFFF; ++x) {
      UChar32 lower = u_tolower(x);
      if (lower != x) out.insert(lower);
    }
    return out;
  }();
  return targets.count(c) > 0;
}

// The longest run of query characters that each come only from themselves: a text whose
// lowered form contains the query holds these bytes unchanged.
std::string literal_anchor(std::string_view query) {
  size_t best_start = 0, best_length = 0, run_start = 0;
  int32_t i = 0, length = static_cast<int32_t>(query.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(query.data(), i, length, c);
    bool literal = c >= 0 && u_tolower(c) == c && !is_lowering_target(c);
    if (!literal) {
      run_start = static_cast<size_t>(i);
      continue;
    }
    if (static_cast<size_t>(i) - run_start > best_length) {
      best_start = run_start;
      best_length = static_cast<size_t>(i) - run_start;
    }
  }
  return std::string(query.substr(best_start, best_length));
}

bool contains(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

size_t find_in(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return 0;
  const void* at = ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - haystack.data())
            : std::string_view::npos;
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

std::optional<SearchHit> match_prepared(const NoteSummary& note, std::string_view text,
                                        const PreparedQuery& query,
                                        std::optional<bool> path_matches = std::nullopt) {
  const std::string& q = query.text;
  // Lowering the whole text equals lowering each line: line ends are neither cased nor
  // case-ignorable, so no mapping looks across them. The first match in the whole text is in the
  // first matching line, unless the query holds a line end, which no line can contain.
  if (q.find('\n') == std::string::npos && contains(text, query.anchor)) {
    thread_local std::string lowered;
    lower_into(text, lowered);
    size_t found = find_in(lowered, q);
    if (found != std::string::npos) {
      uint64_t number =
          1 + static_cast<uint64_t>(std::count(lowered.begin(), lowered.begin() + found, '\n'));
      Lines lines{text};
      std::string_view line;
      for (uint64_t n = 0; n < number; ++n) lines.next(line);
      std::string lowered_line = lower_case_full(line);
      size_t at = find_in(lowered_line, q);
      if (at != std::string::npos) {
        size_t m = count_chars(std::string_view(lowered_line).substr(0, at));
        size_t start = m > kCharsBeforeMatch ? m - kCharsBeforeMatch : 0;
        std::string_view rest = line.substr(byte_of_char(line, start));
        return SearchHit{note.id, note.title, std::string(first_chars(rest, kExcerptChars)),
                         number};
      }
    }
  }
  if (path_matches.value_or(contains(lower_case_full(note.id), q)))
    return SearchHit{note.id, note.title, path_hit_excerpt(text), 1};
  return std::nullopt;
}

// One note of the walk, in display order. `plain` notes may be read by the fast route; the
// others go the general way of read_note_content.
struct NoteJob {
  const NoteSummary* note;
  bool plain;
};

// Whether a notebook's id resolves component by component like the folder the walk found:
// Windows-valid names and no links (the general resolution refuses both).
void collect_jobs(const std::vector<NotebookNode>& notebooks, const fs::path& root,
                  bool parent_plain, std::vector<NoteJob>& jobs) {
  for (const NotebookNode& notebook : notebooks) {
    bool plain = parent_plain && is_valid_windows_name(notebook.name) &&
                 !platform::is_link(root / notebook.id);
    for (const NoteSummary& note : notebook.notes)
      jobs.push_back({&note, plain && is_valid_windows_name(note.title) &&
                                 note.title.front() != '.'});  // valid: not empty
    collect_jobs(notebook.children, root, plain, jobs);
  }
}

enum class Outcome : uint8_t { Pending, NoHit, Hit, General };

struct Slot {
  std::atomic<Outcome> outcome{Outcome::Pending};
  std::optional<SearchHit> hit;
};

// The read and match of one plain note, without side effects; General when the note folder is
// not complete and plain, so the in-order pass handles it like any other note.
Outcome examine(const NoteJob& job, const fs::path& root, const PreparedQuery& query,
                std::optional<SearchHit>& hit) {
  if (!job.plain) return Outcome::General;
  thread_local std::string text;
  const NoteSummary& note = *job.note;
  if (!platform::read_plain_note(root / note.id, note.title + ".md", text)) return Outcome::General;
  bool path_matches = contains(lower_case_full(note.id), query.text);
  // Without the anchor no line can match, and a note that cannot be read gives no hit anyway.
  if (!path_matches && !contains(text, query.anchor)) return Outcome::NoHit;
  if (!is_valid_utf8(text)) return Outcome::NoHit;  // not UTF-8: skipped, as the general read does
  hit = match_prepared(note, text, query, path_matches);
  return hit ? Outcome::Hit : Outcome::NoHit;
}

unsigned search_threads(size_t notes) {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<size_t>({cores, 8, (notes + 63) / 64}));
}

}  // namespace

PreparedQuery::PreparedQuery(std::string lowered)
    : text(std::move(lowered)), anchor(literal_anchor(text)) {}

std::string lower_case_full(std::string_view text) {
  std::string out;
  lower_into(text, out);
  return out;
}

std::optional<SearchHit> match_note(const NoteSummary& note, std::string_view text,
                                    std::string_view query) {
  return match_prepared(note, text, PreparedQuery(std::string(query)));
}

void search_notebook_tree(const std::vector<NotebookNode>& notebooks, std::string_view query,
                          std::vector<SearchHit>& hits) {
  auto root = library_root();
  if (!root.ok()) return;
  std::vector<NoteJob> jobs;
  collect_jobs(notebooks, *root, true, jobs);
  const PreparedQuery prepared{std::string(query)};

  // Workers read and match plain notes ahead, in any order and without side effects; this thread
  // takes the outcomes in display order, reads the other notes itself the general way (which
  // completes their folders), and stops at the hit limit.
  std::vector<Slot> slots(jobs.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    for (size_t i;
         !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < jobs.size();) {
      Outcome outcome = Outcome::General;
      try {
        outcome = examine(jobs[i], *root, prepared, slots[i].hit);
      } catch (...) {
        slots[i]
            .hit.reset();  // out of memory, say: the in-order pass meets it again and reports it
      }
      slots[i].outcome.store(outcome, std::memory_order_release);
      slots[i].outcome.notify_one();
    }
  };
  std::vector<std::jthread> workers;
  if (unsigned threads = search_threads(jobs.size()); threads > 1)
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  else
    work();

  for (size_t i = 0; i < jobs.size() && hits.size() < kMaxSearchHits; ++i) {
    Slot& slot = slots[i];
    slot.outcome.wait(Outcome::Pending, std::memory_order_acquire);
    Outcome outcome = slot.outcome.load(std::memory_order_acquire);
    if (outcome == Outcome::Hit) {
      hits.push_back(std::move(*slot.hit));
    } else if (outcome == Outcome::General) {
      auto text = read_note_content(jobs[i].note->id);
      if (!text.ok()) continue;  // gone since the listing, not UTF-8, unreadable: skip it
      if (auto hit = match_prepared(*jobs[i].note, *text, prepared))
        hits.push_back(std::move(*hit));
    }
  }
  stop = true;
}

Result<std::vector<SearchHit>> run_note_search(std::string_view query) {
  std::string lowered = lower_case_full(trim_white_space(query));
  std::vector<SearchHit> hits;
  if (lowered.empty()) return hits;
  QUORIN_ASSIGN(std::vector<NotebookNode> tree, list_notebooks_tree(TreeDetail::Names));
  search_notebook_tree(tree, lowered, hits);
  return hits;
}

Json serialize_search_hits(const std::vector<SearchHit>& hits) {
  Json list = Json::array();
  for (const SearchHit& hit : hits)
    list.push_back(Json{
        {"path", hit.path}, {"title", hit.title}, {"excerpt", hit.excerpt}, {"line", hit.line}});
  return list;
}

namespace commands {

Result<Json> search_notes(const Text& query) {
  QUORIN_ASSIGN(std::vector<SearchHit> hits, run_note_search(query));
  return serialize_search_hits(hits);
}

}  // namespace commands
}  // namespace quorin
