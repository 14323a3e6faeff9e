// The listing read at start answers the main page's first list_notebooks (its first screen) and
// list_trash as a fresh read would, once each, and never after a request that may have changed
// the library.
#include "app/first_listing.h"

#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "app/setup_app.h"
#include "support/fake_app.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

using test::FakeApp;
using test::TempHome;

const Json kFirstScreen = {{"firstScreen", true}};

std::string fresh(FakeApp& app, const std::string& command, const Json& args = Json::object()) {
  std::string text;
  dispatch_command({app, "main"}, command, args, [&text](bool ok, Json value) {
    EXPECT_TRUE(ok) << value.dump();
    text = answer_json_text(value);
  });
  return text;
}

std::string text_of(const std::optional<Json>& answer) {
  if (!answer || !answer->is_binary()) return "(none)";
  return std::string(answer->get_binary().begin(), answer->get_binary().end());
}

TEST(FirstListing, AnswersTheMainPagesFirstListingsOnceEach) {
  TempHome home;
  FakeApp app;
  check_library_at_start();  // the sample notebooks
  FirstListing first("main");
  first.read(app);
  EXPECT_TRUE(first.claim("main", "list_notebooks", kFirstScreen));
  EXPECT_TRUE(first.claim("main", "list_trash", Json(nullptr)));
  EXPECT_EQ(text_of(first.take("list_notebooks")), fresh(app, "list_notebooks", kFirstScreen));
  EXPECT_EQ(text_of(first.take("list_trash")), fresh(app, "list_trash"));
  EXPECT_TRUE(first.claim("main", "list_notebooks", kFirstScreen));
  EXPECT_EQ(first.take("list_notebooks"), std::nullopt) << "a later listing is read again";
}

TEST(FirstListing, AnyOtherRequestFirstEndsTheOffer) {
  struct Case {
    std::string window, command;
    Json args;
  };
  const Case cases[] = {
      {"main", "create_notebook", {{"name", "新笔记本"}}},
      {"main", "read_note", {{"path", "学习与记录/欢迎使用"}}},
      {"content-x1-ab12", "list_notebooks", kFirstScreen},
      {"main", "list_notebooks", Json::object()},  // the whole tree: read when asked for
      {"main", "list_notebooks", {{"firstScreen", true}, {"extra", 1}}},
  };
  TempHome home;
  FakeApp app;
  check_library_at_start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window + " " + c.command);
    FirstListing first("main");
    first.read(app);
    EXPECT_FALSE(first.claim(c.window, c.command, c.args));
    EXPECT_FALSE(first.claim("main", "list_notebooks", kFirstScreen));
    EXPECT_EQ(first.take("list_notebooks"), std::nullopt);
    // A request before the listing is read: it is not read at all.
    FirstListing early("main");
    EXPECT_FALSE(early.claim(c.window, c.command, c.args));
    early.read(app);
    EXPECT_EQ(early.take("list_trash"), std::nullopt);
  }
}

}  // namespace
}  // namespace quorin
