#include "core/uuid.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

// The program recognises its own names by the lower-case form it writes; ids from outside may
// come in any standard form.
TEST(UuidText, OwnFormIsLowerCaseHyphenatedOnly) {
  struct Case {
    const char* text;
    bool own, any_form;
  } cases[] = {
      {"0f8fad5b-d9cb-469f-a165-70867728950e", true, true},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", false, true},
      {"0f8fad5b-D9cb-469f-a165-70867728950e", false, true},
      {"0f8fad5bd9cb469fa16570867728950e", false, true},
      {"{0f8fad5b-d9cb-469f-a165-70867728950e}", false, true},
      {"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", false, true},
      {"0f8fad5b-d9cb-469f-a165-70867728950", false, false},
      {"0f8fad5b-d9cb-469f-a165-70867728950g", false, false},
      {"0f8fad5b_d9cb_469f_a165_70867728950e", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_uuid_text(c.text), c.own) << c.text;
    EXPECT_EQ(is_uuid_text_any_form(c.text), c.any_form) << c.text;
  }
  EXPECT_TRUE(is_uuid_text(new_uuid_v4()));
}

}  // namespace
}  // namespace quorin
