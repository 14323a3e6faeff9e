/*
 * Checks the search from the inside out: first the match of a single note and the lowering of
 * text, then a whole library on disk, and last the JSON command. The matching tests need no files,
 * as they pass note and text directly. The library tests write notes into a temporary home and
 * compare paths and line numbers in the order of display. They also use the fact that reading a
 * note completes its folder to tell which notes were read.
 */
#include "library/note_search.h"

#include <gtest/gtest.h>

#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::TempHome;
using test::write_file;

struct SearchFixture {
  TempHome home;
  // "a/child/n2" becomes the file a/child/n2/n2.md. Only that file is written, so the note starts
  // without its side folders.
  void note(const std::string& path, const std::string& text) {
    std::string name = path.substr(path.rfind('/') + 1);
    write_file(home.library() / path / (name + ".md"), text);
  }
  std::vector<SearchHit> search(const std::string& query) {
    auto hits = run_note_search(query);
    EXPECT_TRUE(hits.ok()) << hits.error().text();
    return hits.ok() ? *hits : std::vector<SearchHit>{};
  }
};

std::string repeat(const std::string& unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(MatchNote, LinesCaseAndExcerpts) {
  const NoteSummary note{"nb/n", "n", "nb", "document", std::nullopt, std::nullopt, std::nullopt};
  const std::string cjk = repeat("汉", 100);
  struct Case {
    std::string text;
    std::string query;  // lower-cased, as the search passes it
    std::optional<std::pair<uint64_t, std::string>> hit;
  };
  // A final "Σ" lowers to "ς", so "οδοσ" finds nothing, and a query with a line break cannot match
  // because lines are searched one by one. In the "İ" row the lowered line has 42 characters
  // before "q", so the excerpt starts at index 7 of the original, which leaves 34 of the 40
  // letters.
  const Case cases[] = {
      {"one\r\ntwo PLAN here\r\nplan again\n", "plan", {{2, "two PLAN here"}}},
      {"x\rPlan\n", "plan", {{1, "x\rPlan"}}},  // a lone "\r" ends no line
      {"ab\r", "ab\r", {{1, "ab\r"}}},  // the last line keeps its "\r"
      {"İstanbul", "i\u0307stanbul", {{1, "İstanbul"}}},
      {"ΟΔΟΣ ΣΑΣ", "οδος σας", {{1, "ΟΔΟΣ ΣΑΣ"}}},
      {"ΟΔΟΣ", "οδοσ", std::nullopt},
      {"a\nb", "a\nb", std::nullopt},
      {repeat("x", 9) + "match", "match", {{1, repeat("x", 9) + "match"}}},
      // m = 100: the excerpt starts at the 66th character.
      {cjk + "找到" + cjk + cjk, "找到", {{1, repeat("汉", 35) + "找到" + repeat("汉", 113)}}},
      {"找到" + repeat("字", 300), "找到", {{1, "找到" + repeat("字", 148)}}},
      // İ becomes two characters: 34 original characters are shown before the match.
      {"İ" + repeat("a", 40) + "q", "q", {{1, repeat("a", 34) + "q"}}},
      {"", "x", std::nullopt},
  };
  for (const auto& c : cases) {
    auto hit = match_note(note, c.text, c.query);
    ASSERT_EQ(hit.has_value(), c.hit.has_value()) << c.text;
    // Both sides are empty here, so there is nothing to compare or dereference.
    if (!hit) continue;
    EXPECT_EQ(hit->line, c.hit->first) << c.text;
    EXPECT_EQ(hit->excerpt, c.hit->second) << c.text;
  }
}

TEST(MatchNote, APathOnlyHitShowsTheLinesAfterTheFirst) {
  const NoteSummary note{"Plans/Week", "Week",       "Plans",     "document",
                         std::nullopt, std::nullopt, std::nullopt};
  // No line holds the query, but the lowered path "plans/week" does.
  auto hit = match_note(note, "# Week\nmon\n\ntue\r\n" + repeat("长", 200), "plans/w");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->line, 1u);
  // The empty third line leaves two spaces in a row. "mon  tue " has 9 characters, so 141 more
  // fill the excerpt to 150.
  EXPECT_EQ(hit->excerpt, "mon  tue " + repeat("长", 141));
  // Still a hit, though there is no line after the first to show.
  EXPECT_EQ(match_note(note, "# only line", "plans")->excerpt, "");
  EXPECT_EQ(match_note(note, "", "week")->excerpt, "");
}

TEST(LowerCaseFull, UsesTheFullMapping) {
  EXPECT_EQ(lower_case_full("İ"), "i\u0307");
  // The sigma at the end of a word becomes "ς", the others "σ"; the space ends the word.
  EXPECT_EQ(lower_case_full("ΣΑΣ ΣΑ"), "σας σα");
  EXPECT_EQ(lower_case_full("ÀB汉"), "àb汉");
}

TEST(SearchNotes, WalksInDisplayOrderAndSkipsWhatCannotBeRead) {
  SearchFixture f;
  // Puts "b" before "a", against the alphabet, so the expected order can only come from this file.
  write_file(f.home.library() / ".order.json", R"({"notebooks": ["b", "a"], "notes": []})");
  f.note("a/n1", "key");
  f.note("a/child/n2", "no\nkey here");
  f.note("b/n3", "KEY");
  // The query occurs in it, but the invalid byte makes the note unreadable; it is skipped without
  // an error.
  f.note("b/bad", std::string("key \xff"));
  f.note("b/z", "nothing");
  write_file(f.home.library() / "root-note" / "root-note.md", "key");  // not in the tree
  write_file(f.home.base() / "QuorinNoteEditor" / "Trash" / "x" / "payload" / "payload.md", "key");
  std::vector<std::pair<std::string, uint64_t>> got;
  // The query is trimmed, including the wide space U+3000, and lower-cased before the search.
  for (const auto& hit : f.search(" \u3000Key\n")) got.emplace_back(hit.path, hit.line);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, uint64_t>>{
                     {"b/n3", 1}, {"a/n1", 1}, {"a/child/n2", 2}}));
  EXPECT_TRUE(
      fs::is_directory(f.home.library() / "b" / "z" / "versions"));  // read notes are completed
}

TEST(SearchNotes, StopsAtFiveHundredHits) {
  SearchFixture f;
  for (int i = 0; i < 501; ++i) {
    char name[16];
    // Three digits make the order of names equal the order of numbers, so n499 is the 500th note
    // and n500 the one too many.
    std::snprintf(name, sizeof name, "n%03d", i);
    f.note(std::string("nb/") + name, "hit");
  }
  auto hits = f.search("hit");
  ASSERT_EQ(hits.size(), 500u);
  EXPECT_EQ(hits.back().path, "nb/n499");
  // Reading would have created this folder, so its absence shows that the search stopped in time.
  EXPECT_FALSE(fs::exists(f.home.library() / "nb" / "n500" / "versions"));  // never read
}

TEST(SearchNotes, ThroughTheCommandDriver) {
  TempHome home;
  DriverClient driver;
  // A blank query answers at once and does not even create the library.
  EXPECT_EQ(driver.call("search_notes", {{"query", " \u3000\u00a0"}}),
            (Json{{"ok", true}, {"value", Json::array()}}));
  EXPECT_FALSE(fs::exists(home.library()));
  write_file(home.library() / "工作" / "周报" / "周报.md", "# 周报\n本周完成 Search 功能\n");
  Json answer = driver.call("search_notes", {{"query", "search"}});
  // Comparing the dumped text also fixes the order of the fields. The excerpt keeps its capital
  // letter although the query was in lower case.
  EXPECT_EQ(answer["value"].dump(),
            R"([{"path":"工作/周报","title":"周报","excerpt":"本周完成 Search 功能","line":2}])");
}

}  // namespace
}  // namespace quorin
