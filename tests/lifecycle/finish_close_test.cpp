// finish_close through the real dispatcher (the headless driver has windows but no window system).
#include <gtest/gtest.h>

#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

using test::DriverClient;

// The answer is null whether or not the call had an effect, so what happened shows only in the
// events. No close was begun here: a success is then ignored without an event.
TEST(FinishCloseCommand, AnswersNullAndAFailureCancelsEverywhere) {
  test::TempHome home;
  DriverClient driver({"--windows", "main,content-a"});
  auto stale =
      driver.call("finish_close", {{"quit", true}, {"requestId", "stale"}, {"success", true}});
  EXPECT_EQ(stale, Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_TRUE(driver.last_events().empty());

  // Sent from content-a alone, yet the event goes to both windows, and the unknown request id does
  // not hold it back.
  auto failed = driver.call("finish_close",
                            {{"quit", false}, {"requestId", "x"}, {"success", false}}, "content-a");
  EXPECT_EQ(failed, Json::parse(R"({"ok":true,"value":null})"));
  ASSERT_EQ(driver.last_events().size(), 1u);
  EXPECT_EQ(
      driver.last_events()[0],
      Json::parse(R"({"event":"jqv-close-cancelled","to":["main","content-a"],"payload":null})"));

  // The string "true" is not converted to a boolean; the call fails while its arguments are read.
  EXPECT_EQ(
      test::error_of(
          driver.call("finish_close", {{"quit", "true"}, {"requestId", "x"}, {"success", true}})),
      "invalid args `quit` for command `finish_close`: invalid type: string \"true\", expected a boolean");
}

}  // namespace
}  // namespace quorin
