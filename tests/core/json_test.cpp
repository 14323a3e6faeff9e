/*
 * Pins down how JSON is written and read: the exact bytes of the pretty form, the texts the strict
 * parser refuses with their error positions, and the nesting bound. Most tests call the parser
 * directly; two send a line through the driver, to see that a refusal there becomes an error
 * answer. The strict parser's quick path is held against the general reader by one helper, which
 * gets a fixed list of texts and then thousands of random edits of two documents.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <random>

#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

// The keys are expected in the order they were added, not sorted. An empty array stays on one
// line, control characters below 0x20 are escaped, and 0x7f and Chinese text are written raw.
TEST(PrettyJson, MatchesTheSideFileFormByteForByte) {
  Json value = Json::object();
  value["notebooks"] = Json::array({"工作 计划", "b\"q\\"});
  value["notes"] = Json::array();
  value["icon"] = std::string("tab\there\x01\x7f");
  value["colorHex"] = nullptr;
  EXPECT_EQ(to_pretty_json(value),
            "{\n"
            "  \"notebooks\": [\n"
            "    \"工作 计划\",\n"
            "    \"b\\\"q\\\\\"\n"
            "  ],\n"
            "  \"notes\": [],\n"
            "  \"icon\": \"tab\\there\\u0001\x7f\",\n"
            "  \"colorHex\": null\n"
            "}");
  // 0x1f is the last control character that needs an escape, and its hex digits are lower case.
  Json control = std::string("\x1f");
  EXPECT_EQ(to_pretty_json(control), "\"\\u001f\"");
}

TEST(StrictJson, AcceptsOneValueWithWhiteSpace) {
  auto value = parse_json_strict(" \t\r\n{\"a\": [1, \"x\"]}\n ");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ((*value)["a"][1], "x");
}

TEST(StrictJson, RefusesBomDuplicatesAndTrailingText) {
  struct Case {
    // The error must begin with starts and contain position somewhere. Some positions stop after
    // the word column, which leaves the exact number open.
    const char* text;
    const char* starts;
    const char* position;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", "expected value", " at line 1 column 1"},
      {"{\"a\":1,\n \"a\":2}", "duplicate key `a`", " at line 2 column"},
      {"{} x", "syntax error", " at line 1 column 4"},
      {"{\"a\":", "syntax error", " at line 1 column"},
      {"[1,\n2,,]", "syntax error", " at line 2 column 3"},
      {"\"\xff\"", "syntax error", " at line 1 column"},
      {"", "syntax error", " at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto value = parse_json_strict(c.text);
    ASSERT_FALSE(value.ok()) << c.text;
    EXPECT_EQ(value.error().kind(), AppError::Kind::Json);
    // rfind with position 0 tests for a prefix: it can only match at the very start.
    EXPECT_EQ(value.error().text().rfind(c.starts, 0), 0u) << value.error().text();
    EXPECT_NE(value.error().text().find(c.position), std::string::npos) << value.error().text();
  }
}

// A NUL byte is no white space and no character of a string: nothing after it may go unread.
TEST(StrictJson, RefusesNulBytesWhereverTheyStand) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after a NUL. As a plain C string the first case would end at the
  // NUL and be the valid object {"a":1}.
  const std::string cases[] = {
      "{\"a\":1}\0xyz"s,  // after the value
      "[8\0\"9\"]"s,  // inside an array
      "{\"command\":\"library_root_path\"}\0"s,  // a request, then nothing
      "\0{}"s,  // before the value
      "{\"a\":\"x\0y\"}"s,  // raw inside a string
      "{\"a\":1} \0 "s,  // among trailing white space
  };
  for (const std::string& text : cases) {
    // The plus sign turns each lambda into a plain function pointer; without it the two would have
    // different types and could not share one list.
    for (auto read : {+[](std::string_view t) { return parse_json_strict(t).ok(); },
                      +[](std::string_view t) { return parse_json_document(t).ok(); }})
      EXPECT_FALSE(read(text)) << testing::PrintToString(text);
    auto value = parse_json_strict(text);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error().kind(), AppError::Kind::Json);
  }
  // An escaped NUL is a character like any other.
  auto escaped = parse_json_strict(R"({"a":"x\u0000y"})");
  ASSERT_TRUE(escaped.ok());
  EXPECT_EQ((*escaped)["a"].get<std::string>(), "x\0y"s);

  test::TempHome home;
  test::DriverClient driver;
  // If the line were cut at the NUL, what remains would be a valid request and would be answered
  // with ok.
  Json answer = driver.exchange_line("{\"command\":\"library_root_path\"}\0garbage"s).back();
  EXPECT_EQ(answer["ok"], false) << answer.dump();
}

// Deeper nesting would overflow the stack when the value is copied or destroyed.
TEST(StrictJson, RefusesNestingDeeperThanTheBound) {
  // Wraps the number 1 in depth containers: depth 2 with '{' gives {"k":{"k":1}}. The number
  // itself adds no level, so kMaxJsonDepth containers must pass and one more must be refused.
  auto nested = [](size_t depth, char open, const char* close) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open == '{' ? "{\"k\":" : "[";
    text += "1";
    for (size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  EXPECT_TRUE(parse_json_strict(nested(kMaxJsonDepth, '[', "]")).ok());
  EXPECT_TRUE(parse_json_strict(nested(kMaxJsonDepth, '{', "}")).ok());
  for (auto [open, close] : {std::pair{'[', "]"}, std::pair{'{', "}"}}) {
    auto deep = parse_json_strict(nested(kMaxJsonDepth + 1, open, close));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().kind(), AppError::Kind::Json);
    EXPECT_EQ(deep.error().text().rfind("recursion limit exceeded at line 1 column ", 0), 0u)
        << deep.error().text();
  }
  // Far beyond the bound, the parser must still return an error instead of running out of stack on
  // the way down.
  EXPECT_FALSE(parse_json_strict(std::string(100000, '[') + std::string(100000, ']')).ok());
}

// Every value's type in reading order, so that 1, 1.0 and -0 stay apart where == would not.
std::string types_of(const Json& value) {
  // One letter per value, with the children's letters after their parent's: [1,[2]] gives four
  // letters, for array, number, array, number. Object keys are left out, as the dump comparison
  // covers them.
  std::string out(1, static_cast<char>('a' + static_cast<int>(value.type())));
  if (value.is_structured())
    for (const Json& child : value) out += types_of(child);
  return out;
}

// parse_json_strict takes a quicker reader first; the general reader (the one parse_json_document
// uses) must agree with it on every text: the same value with the same types, or the same refusal.
void expect_same_as_general_reader(const std::string& text) {
  auto quick = parse_json_strict(text);
  auto general = parse_json_document(text);
  // A failed ASSERT leaves only this helper, not the test that called it, so a caller that wants
  // to stop must check HasFailure itself.
  ASSERT_EQ(quick.ok(), general.ok())
      << text << "\n"
      << (quick.ok() ? general.error().text() : quick.error().text());
  if (quick.ok()) {
    EXPECT_EQ(quick->dump(), general->root().dump()) << text;
    EXPECT_EQ(types_of(*quick), types_of(general->root())) << text;
  } else {
    // The message holds the position, so both readers must also agree on where the text went
    // wrong.
    EXPECT_EQ(quick.error().text(), general.error().text()) << text;
  }
}

TEST(StrictJson, TheQuickReaderAgreesWithTheGeneralOne) {
  const char* cases[] = {
      "{}",
      "[]",
      " [ ] ",
      "{\"a\":{\"b\":[1,2,{\"c\":null}]}}",
      "[true,false,null]",
      "[tru]",
      "[nul]",
      "[nullx]",
      "[0,-0,1.0,-1.5e3,1E2,18446744073709551615,18446744073709551616,-9223372036854775809,1e400,01,1.,.5,-,+1]",
      "[1x]",
      "[1,2,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{\"a\":1 \"b\":2}",
      "{a:1}",
      "['a']",
      "[1] [2]",
      "{} x",
      "{}}",
      "[\"\\ud800\"]",
      "[\"\\udc00\"]",
      "[\"\\ud83d\\ude00\"]",
      "[\"\\ud83d\\u0041\"]",
      "[\"\\u0000z\"]",
      "[\"\\x\"]",
      "[\"a\x01b\"]",
      "[\"\xff\"]",
      "[\"\xc0\x80\"]",
      "[\"\xed\xa0\x80\"]",
      "{\"\xe5\xb7\xa5\":\"\xe4\xbd\x9c\"}",
      "{\"a\":1,\"a\":2}",
      "{\"a\":1,\"\\u0061\":2}",
      "{\"k\":{\"a\":[],\"b\":{}},\"k2\":[[[]]]}",
      "[\f1]",
      "[1]\x00",
      "\"text\"",
      "12",
      "null",
      "",
      "  ",
      "[",
      "{\"a\":",
      "[\"unclosed]",
      "[1,\n2,,]",
  };
  for (const char* text : cases) expect_same_as_general_reader(text);
  std::string many_keys = "{";
  // i % 37 makes the last three keys, at 37, 38 and 39, repeat k0, k1 and k2, so the duplicates
  // turn up late in a large object.
  for (int i = 0; i < 40; ++i)
    many_keys += "\"k" + std::to_string(i % 37) + "\":" + std::to_string(i) + ",";
  expect_same_as_general_reader(many_keys + "\"end\":1}");
  // Overwrites the trailing comma, so the same object is tried once more without the "end" key.
  many_keys.back() = '}';
  expect_same_as_general_reader(many_keys);

  // Random edits of a few documents, with the pieces JSON and UTF-8 are made of.
  const std::string seeds[] = {
      R"({"command":"write_note","args":{"path":"工作/周报","content":"# 周报\n\n\"引用\" \\ \u4e2d\ud83d\ude00","expectedContent":""}})",
      R"([{"a":[1,-2.5e-3,true,false,null]},{"b":{"c":"d"}},[],{}])",
  };
  const std::string pieces[] = {"{",        "}",    "[",       "]",    ",",  ":",    "\"",
                                "\\",       "\\u",  "d800",    "dc00", "0",  "-",    "e",
                                ".",        "true", "null",    " ",    "\n", "\x01", "\xe4",
                                "\xbd\x9c", "\xff", "\"a\":1", "\"a\""};
  // The fixed seed gives the same edits on each run, so a failing text can be met again.
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    std::string text = seeds[random() % std::size(seeds)];
    for (int edits = 1 + random() % 3; edits > 0; --edits) {
      // The position may equal the length: an insertion then appends, while erasing and
      // overwriting have no byte to work on and are skipped.
      size_t at = random() % (text.size() + 1);
      switch (random() % 3) {
        case 0:
          text.insert(at, pieces[random() % std::size(pieces)]);
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1 + random() % 3);
          break;
        default:
          // Puts in only the first byte of a piece, which can break a multi-byte character and so
          // yields invalid UTF-8 too.
          if (at < text.size()) text[at] = pieces[random() % std::size(pieces)][0];
          break;
      }
    }
    expect_same_as_general_reader(text);
    // Stops at the first text the readers disagree on, instead of reporting thousands.
    if (HasFailure()) break;
  }
}

TEST(StrictJson, TheDriverAnswersADeepRequestAndGoesOn) {
  test::TempHome home;
  test::DriverClient driver;
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  Json answer =
      driver.exchange_line(R"({"command":"read_note","args":{"path":"x","deep":)" + deep + "}}")
          .back();
  EXPECT_EQ(answer["ok"], false);
  EXPECT_NE(answer["error"].get<std::string>().find("recursion limit exceeded"), std::string::npos)
      << answer.dump();
  // The same process answers a normal request afterwards, so the deep one neither ended it nor
  // left unread input behind.
  EXPECT_EQ(driver.call("library_root_path")["ok"], true);
}

}  // namespace
}  // namespace quorin
