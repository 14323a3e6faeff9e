// The fast search (ASCII shortcuts, a literal anchor, several reading threads) against a plain
// reference scan that follows the rules literally: ICU lowering of each line, one note after the
// other, read the general way.
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "library/note_search.h"
#include "library/note_text.h"
#include "library/side_files.h"
#include "library/text.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// The empty locale selects the root rules, so Turkish handling of "I" never applies. Lowering can
// lengthen text, as with "Ⱥ", which grows from two bytes to three, and the buffer leaves room for
// three times the input.
std::string icu_lower(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(
      ucasemap_open("", U_FOLD_CASE_DEFAULT, &status), &ucasemap_close);
  std::string out(text.size() * 3 + 16, '\0');
  int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                        text.data(), static_cast<int32_t>(text.size()), &status);
  // One status serves both ICU calls: a failed open makes the second call return at once, and the
  // error is seen here.
  EXPECT_TRUE(U_SUCCESS(status));
  out.resize(static_cast<size_t>(length));
  return out;
}

bool icu_valid_utf8(std::string_view text) {
  int32_t i = 0, length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    // Advances i past the character it reads and gives a negative value for an ill-formed
    // sequence.
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// Needs a real character: the macro checks neither the value nor the room. Four bytes hold the
// longest form.
std::string utf8(UChar32 c) {
  char buffer[4];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, c);
  return std::string(buffer, static_cast<size_t>(length));
}

// Only "\n" ends a line, and one "\r" before it is dropped. A last line without "\n" keeps its
// "\r", and a closing "\n" adds no empty line: "a\r\nb\r" gives "a" and "b\r", and "a\n" gives
// just "a".
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(at));
      break;
    }
    std::string line(text.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::vector<char32_t> chars_of(std::string_view text) {
  std::vector<char32_t> out;
  EXPECT_TRUE(decode_utf8(text, out));
  return out;
}

// Both from and count are in characters, not bytes. A range past the end is cut short, and from
// beyond the end gives an empty string.
std::string encode(const std::vector<char32_t>& chars, size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < chars.size() && i < from + count; ++i)
    out += utf8(static_cast<UChar32>(chars[i]));
  return out;
}

// The first line that contains q wins, and the note's path is tried only when no line does. q must
// already be lower-cased.
std::optional<SearchHit> reference_match(const NoteSummary& note, const std::string& text,
                                         const std::string& q) {
  std::vector<std::string> lines = split_lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string lowered = icu_lower(lines[n]);
    size_t at = lowered.find(q);
    if (at == std::string::npos) continue;
    // m counts characters of the lowered line, but the excerpt is cut from the original one. With
    // m = 100 it starts at index 65; where lowering adds characters, fewer than 35 remain before
    // the match. The fast search must show the same shift.
    size_t m = chars_of(lowered.substr(0, at)).size();
    size_t start = m > 35 ? m - 35 : 0;
    return SearchHit{note.id, note.title, encode(chars_of(lines[n]), start, 150), n + 1};
  }
  if (icu_lower(note.id).find(q) == std::string::npos) return std::nullopt;
  std::string joined;
  // The first line is left out and the others are joined by single spaces, so a note of one line
  // gives an empty excerpt.
  for (size_t n = 1; n < lines.size(); ++n) joined += (n > 1 ? " " : "") + lines[n];
  return SearchHit{note.id, note.title, encode(chars_of(joined), 0, 150), 1};
}

// Takes the notes of a notebook before its child notebooks. The limit is tested before a note is
// read, and a note that cannot be read is passed over without ending the walk.
void reference_walk(const std::vector<NotebookNode>& notebooks, const std::string& q,
                    std::vector<SearchHit>& hits) {
  for (const NotebookNode& notebook : notebooks) {
    for (const NoteSummary& note : notebook.notes) {
      if (hits.size() >= kMaxSearchHits) return;
      auto text = read_note_content(note.id);
      if (!text.ok()) continue;
      if (auto hit = reference_match(note, *text, q)) hits.push_back(*hit);
    }
    reference_walk(notebook.children, q, hits);
  }
}

std::vector<SearchHit> reference_search(const std::string& query) {
  // Trimmed first, then lowered; a blank query returns below without listing the tree.
  std::string q = icu_lower(trim_white_space(query));
  std::vector<SearchHit> hits;
  if (q.empty()) return hits;
  auto tree = list_notebooks_tree();
  EXPECT_TRUE(tree.ok());
  if (tree.ok()) reference_walk(*tree, q, hits);
  if (hits.size() > kMaxSearchHits) hits.resize(kMaxSearchHits);
  return hits;
}

// Picked for awkward lowering: the Kelvin sign becomes an ASCII "k", "İ" becomes two characters,
// "Σ" depends on its place in the word, and the last two lie beyond U+FFFF. Line breaks and spaces
// are repeated to make them more frequent.
const std::vector<std::string> kPieces = {
    "plan", "PLAN",     "Plan",    "meeting", "Kelvin", "\u212A", "ok",   "İstanbul", "ISTANBUL",
    "ıi",   "Iİ",       "i\u0307", "ΟΔΟΣ",    "οδος",   "ΣΑΣ",    "Σ",    "σς",       "ΑΣ.",
    "会议", "项目总结", "笔记",    "ＡＢＣ",  "Ǆ",      "ǅ",      "ß",    "ẞ",        "ﬁ",
    " ",    " ",        "\u3000",  "\t",      "/",      "a/b",    "\r\n", "\n",       "\n",
    "\r",   "x",        "1",       "é",       "É",      "Ⱥ",      "😀",    "𐐀"};
// Ill-formed UTF-8: a stray byte, cut-off characters, an encoded surrogate, a value above U+10FFFF
// and an overlong form.
const std::vector<std::string> kInvalid = {
    "\xff", "\xc3", "\xed\xa0\x80", "\xe4\xbd", "\xf4\x90\x80\x80", "\xc0\xaf"};
const std::vector<std::string> kNames = {"plan", "Plan 2", "会议", "İzmir", "ΟΔΟΣ",
                                         "k",    "a b",    "CON",  "x:y",   "Ω"};

struct RandomLibrary {
  test::TempHome home;
  // A fixed seed lets a failing round be repeated. It must be ready before the constructor body,
  // which draws from it.
  std::mt19937 random{20240611};
  std::vector<fs::path> note_folders, notebook_folders;

  // Gives 0 to n - 1. n must be at least 1, since n - 1 would wrap round for zero.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random); }

  // Draws 0 to 39 pieces, so a text may be empty. At one percent for each piece, some notes become
  // unreadable while most stay searchable.
  std::string text() {
    std::string out;
    size_t pieces = pick(40);
    for (size_t i = 0; i < pieces; ++i)
      out += chance(0.01) ? kInvalid[pick(kInvalid.size())] : kPieces[pick(kPieces.size())];
    if (chance(0.2))
      out += std::string(pick(300), 'a') + kPieces[pick(kPieces.size())];  // long lines
    return out;
  }

  void add_note(const fs::path& notebook, const std::string& name) {
    fs::path folder = notebook / name;
    write_file(folder / (name + ".md"), text());
    if (chance(0.8)) {  // most notes are complete; the others get completed by the first search
      fs::create_directories(folder / "assets");
      fs::create_directories(folder / "versions");
      write_file(folder / ".note.json", R"({"icon":"document","colorHex":null})");
    }
    note_folders.push_back(folder);
  }

  // Adds up to seven notes, then child notebooks down to depth 3. The number in each name keeps
  // siblings apart when the same base name is drawn twice.
  void add_notebook(const fs::path& folder, int depth) {
    fs::create_directories(folder);
    notebook_folders.push_back(folder);
    size_t notes = pick(8);
    for (size_t n = 0; n < notes; ++n)
      add_note(folder, kNames[pick(kNames.size())] + " " + std::to_string(n));
    if (depth < 3)
      for (size_t c = pick(4); c > 0; --c)
        add_notebook(folder / (kNames[pick(kNames.size())] + std::to_string(c)), depth + 1);
    if (chance(0.3)) {
      OrderFile order;
      // Lists about half as many names as there are notes, newest first, so some notes stay
      // unlisted. The index cannot pass zero, because this call has added that many folders. Child
      // notebooks append theirs later, so the file may also name notes that are not in this
      // folder.
      for (size_t n = 0; n < notes; n += 2)
        order.notes.push_back(note_folders[note_folders.size() - 1 - n].filename().string());
      ASSERT_TRUE(write_order_file(folder, order).ok());
    }
  }

  RandomLibrary() {
    // Six top notebooks make sure that the fixed indexes 0 to 4 below exist.
    for (int b = 0; b < 6; ++b)
      add_notebook(home.library() / (kNames[pick(kNames.size())] + " nb" + std::to_string(b)), 1);
    // Links the listing shows but a read refuses: a linked note, a linked notebook, a linked
    // Markdown file and a linked side file.
    fs::path some = note_folders[pick(note_folders.size())];
    fs::create_directory_symlink(some, notebook_folders[0] / "linked note");
    fs::create_directory_symlink(notebook_folders[1], notebook_folders[2] / "linked notebook");
    // The folders and the side file are real here, so the linked Markdown file is the only thing
    // that can stop the read.
    fs::path md_link = notebook_folders[3] / "linked md";
    fs::create_directories(md_link / "assets");
    fs::create_directories(md_link / "versions");
    write_file(md_link / ".note.json", "{}");
    fs::create_symlink(some / (some.filename().string() + ".md"), md_link / "linked md.md");
    fs::path side_link = notebook_folders[4] / "linked side";
    // Matches several likely queries, so a search that read this note in spite of its links would
    // return an extra hit.
    write_file(side_link / "linked side.md", "plan and ΟΔΟΣ");
    fs::create_directories(side_link / "assets");
    fs::create_directory_symlink(side_link / "assets", side_link / "versions");
    fs::create_symlink(some / ".note.json", side_link / ".note.json");
  }

  // The default branch takes two of the four draws, so about half the queries come from note text
  // and have a good chance of a hit.
  std::string query() {
    switch (pick(4)) {
      case 0:
        return kPieces[pick(kPieces.size())] + (chance(0.5) ? kPieces[pick(kPieces.size())] : "");
      case 1:
        return kNames[pick(kNames.size())];
      default: {
        // A piece of some note's text, often in another letter case.
        fs::path folder = note_folders[pick(note_folders.size())];
        std::string bytes = test::read_file(folder / (folder.filename().string() + ".md"));
        std::vector<char32_t> chars;
        // An unreadable or empty note has nothing to cut from. Otherwise one to six whole
        // characters are taken, so the query is valid UTF-8.
        if (!decode_utf8(bytes, chars) || chars.empty()) return "plan";
        size_t from = pick(chars.size()), length = 1 + pick(6);
        std::string piece = encode(chars, from, length);
        return chance(0.5) ? icu_lower(piece) : piece;
      }
    }
  }
};

TEST(SearchRandomized, SameHitsInTheSameOrderAsAPlainScan) {
  RandomLibrary library;
  for (int round = 0; round < 300; ++round) {
    std::string query = library.query();
    // Runs before the reference in each round, so it is the fast search that meets the notes still
    // waiting to be completed.
    auto fast = run_note_search(query);
    ASSERT_TRUE(fast.ok()) << fast.error().text();
    std::vector<SearchHit> expected = reference_search(query);
    // Must stop the test on a difference, since the loop below indexes both lists.
    ASSERT_EQ(fast->size(), expected.size()) << "query: " << query;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ((*fast)[i].path, expected[i].path) << "query: " << query;
      EXPECT_EQ((*fast)[i].excerpt, expected[i].excerpt)
          << "query: " << query << " in " << expected[i].path;
      EXPECT_EQ((*fast)[i].line, expected[i].line)
          << "query: " << query << " in " << expected[i].path;
      EXPECT_EQ((*fast)[i].title, expected[i].title);
    }
  }
}

TEST(SearchRandomized, LowerCasingMatchesICU) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates have no valid UTF-8 form, so utf8 may not be given one.
    if (U_IS_SURROGATE(c)) continue;
    std::string one = utf8(c);
    ASSERT_EQ(lower_case_full(one), icu_lower(one)) << "U+" << std::hex << c;
  }
  // Single characters cannot show rules that depend on their neighbours: "Σ" alone gives "σ", but
  // "ΑΣ" gives "ας". Joined pieces cover these.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = std::uniform_int_distribution<int>(0, 12)(random); i > 0; --i)
      text += kPieces[std::uniform_int_distribution<size_t>(0, kPieces.size() - 1)(random)];
    ASSERT_EQ(lower_case_full(text), icu_lower(text)) << text;
  }
}

TEST(SearchRandomized, Utf8CheckMatchesICU) {
  std::mt19937 random(11);
  // One, two, three and four bytes long. The loop cuts this string at any byte, which gives whole
  // characters as well as stray and cut-off ones; one draw in three adds a random byte instead.
  const std::string valid = "aé汉😀";
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    for (int i = std::uniform_int_distribution<int>(0, 24)(random); i > 0; --i) {
      if (random() % 3 == 0)
        bytes.push_back(static_cast<char>(random() % 256));
      else
        bytes += valid.substr(random() % valid.size(), 1 + random() % 4);
    }
    ASSERT_EQ(is_valid_utf8(bytes), icu_valid_utf8(bytes)) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace quorin
