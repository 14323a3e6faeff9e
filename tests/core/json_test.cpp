#include "core/json.h"

#include <gtest/gtest.h>

#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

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
    EXPECT_EQ(value.error().text().rfind(c.starts, 0), 0u) << value.error().text();
    EXPECT_NE(value.error().text().find(c.position), std::string::npos) << value.error().text();
  }
}

// Deeper nesting would overflow the stack when the value is copied or destroyed.
TEST(StrictJson, RefusesNestingDeeperThanTheBound) {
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
    EXPECT_EQ(deep.error().text().rfind("recursion limit exceeded at line 1 column ", 0), 0u) << deep.error().text();
  }
  EXPECT_FALSE(parse_json_strict(std::string(100000, '[') + std::string(100000, ']')).ok());
}

TEST(StrictJson, TheDriverAnswersADeepRequestAndGoesOn) {
  test::TempHome home;
  test::DriverClient driver;
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  Json answer = driver.exchange_line(R"({"command":"read_note","args":{"path":"x","deep":)" + deep + "}}").back();
  EXPECT_EQ(answer["ok"], false);
  EXPECT_NE(answer["error"].get<std::string>().find("recursion limit exceeded"), std::string::npos) << answer.dump();
  EXPECT_EQ(driver.call("library_root_path")["ok"], true);
}

}  // namespace
}  // namespace quorin
