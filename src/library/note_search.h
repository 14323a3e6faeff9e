#pragma once
// Full-text search: every search walks the notebook tree in display order and reads the notes
// from disk (there is no index), until 500 hits or the last note. A note matches when a line of
// its text, or its library-relative path, contains the query, letter case ignored (the full
// Unicode lower-case mapping). A note that cannot be read as UTF-8 is skipped, so one bad file
// never breaks search for the whole library. Runs inside the storage lock, which the caller holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/json.h"
#include "library/notebook_tree.h"

namespace quorin {

inline constexpr size_t kMaxSearchHits = 500;

struct SearchHit {
  std::string path;
  std::string title;
  std::string excerpt;
  uint64_t line = 1;
};

Result<std::vector<SearchHit>> run_note_search(std::string_view query);

// A lower-cased query, with what makes matching it cheap worked out once.
struct PreparedQuery {
  explicit PreparedQuery(std::string lowered);
  std::string text;
  // Bytes that every text containing the query (letter case ignored) holds unchanged; often empty.
  std::string anchor;
};

// Appends the hits of these notebooks and their subtrees (a notebook's own notes first) until
// the list holds kMaxSearchHits. `query` is already lower-cased.
void search_notebook_tree(const std::vector<NotebookNode>& notebooks, std::string_view query,
                          std::vector<SearchHit>& hits);

// The hit for one note's text and path, if it matches.
std::optional<SearchHit> match_note(const NoteSummary& note, std::string_view text,
                                    std::string_view query);

// The full Unicode lower-case mapping (one-to-many mappings, final sigma), root locale.
std::string lower_case_full(std::string_view text);

Json serialize_search_hits(const std::vector<SearchHit>& hits);

}  // namespace quorin
