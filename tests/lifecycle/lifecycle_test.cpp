// The close and quit handshake, driven step by step against a fake application. Each row reads as
// a story: the windows, what happens, and every call the handshake makes of the application.
#include <gtest/gtest.h>

#include <sstream>

#include "app/tray.h"
#include "lifecycle/lifecycle.h"
#include "support/fake_app.h"

namespace quorin {
namespace {

using test::FakeApp;

// One row: the windows a fresh application starts with, the steps in order, and the whole log they
// must leave. An extra call fails the row just as a missing one does, so a step that should do
// nothing is checked by leaving no line.
struct Case {
  const char* name;
  std::vector<std::string> windows;
  std::vector<std::string> steps;
  std::vector<std::string> expected;
  // Rows that leave this out expect no exit permission at the end, even where an exit passes: with
  // no window open an exit request is allowed while this flag stays false.
  bool exit_allowed = false;
};

// Splits on any run of white space, so "finish main close #1 ok" gives five words: the step's name
// at 0, the window at 1, the kind at 2, the id at 3 and the outcome at 4.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Steps: "close L", "quit", "tray-quit", "exit [CODE]", "finish L quit|close #n|#new ok|fail",
// "gone L" (destroyed), "crash L" (page gone), "open L", "unreachable L", "reachable L",
// "undestroyable L".
void run_step(FakeApp& app, const std::string& step) {
  auto w = words(step);
  const std::string& op = w.at(0);
  if (op == "close") {
    app.life.handle_close_requested(app, w.at(1));
  } else if (op == "quit") {
    app.life.begin_quit(app);
  } else if (op == "tray-quit") {
    // Goes in through the tray's menu handler, not the handshake itself, so the rows also cover
    // the tray's quit when no window is open.
    on_menu_event(app, kTrayQuitItem);
  } else if (op == "exit") {
    // A bare "exit" carries no code and is logged as "none", which is not the same as "exit 0".
    // The largest code in the table, 2147483647, is the greatest value a 32-bit int holds, so stoi
    // still accepts it.
    app.exit_request(w.size() > 1 ? std::optional<int>(std::stoi(w[1])) : std::nullopt);
  } else if (op == "finish") {
    // Only the exact words "quit" and "ok" count as true; "close" and "fail" are what is left. A
    // label such as #1 is turned into the real id here, because ids are fresh and cannot be
    // written into a row.
    Status status =
        app.life.finish_close(app, w.at(1), w.at(2) == "quit", app.id(w.at(3)), w.at(4) == "ok");
    // A failed answer goes into the same log as the calls, so a row can check where it falls
    // between them.
    if (!status.ok()) app.log.push_back("finish failed: " + status.error().text());
  } else if (op == "gone") {
    app.drop_window(w.at(1));
  } else if (op == "crash") {
    // Only the handshake is told; no window is dropped. A quit stops waiting after "crash" and
    // "gone" alike, but a window's single close outlives a crash and is forgotten when the window
    // is destroyed.
    app.life.page_gone(app, w.at(1));
  } else if (op == "open") {
    app.open_window(w.at(1));
  } else if (op == "unreachable") {
    app.unreachable.insert(w.at(1));
  } else if (op == "reachable") {
    app.unreachable.erase(w.at(1));
  } else if (op == "undestroyable") {
    app.undestroyable.insert(w.at(1));
  } else {
    // FAIL() returns from the function, which is why run_step returns void. The caller's loop
    // still goes on with the row's next step.
    FAIL() << "unknown step " << step;
  }
}

// The request sent by the first single close of main. It has to stand above kCases, whose
// initialiser copies it: objects of this kind in one file are initialised in the order of their
// definitions.
const std::string kAskMain1 = R"(to main: jqv-save-before-close {"quit":false,"requestId":"#1"})";

// Labels count the ids in order: a single close has its own, a quit shares one among its windows.
// Take the row where content-a is closed during a quit: the close draws #1, the quit #2 for both
// windows. Main's answer to #2 leaves the quit waiting for content-a; the answer to #1 then
// destroys content-a, nobody is left to wait for, and the exit with code 0 follows. A request that
// could not be sent takes no label, so the close after "reachable main" is still #1.
const Case kCases[] = {
    {"a close asks that window only, with a fresh id",
     {"main", "content-a"},
     {"close content-a"},
     {R"(to content-a: jqv-save-before-close {"quit":false,"requestId":"#1"})"}},
    {"a second close request of an asked window sends nothing",
     {"main"},
     {"close main", "close main"},
     {kAskMain1}},
    {"a wrong id leaves the window open; the right one destroys it",
     {"main", "content-a"},
     {"close main", "finish main close #new ok", "finish main close #1 ok",
      "finish main close #1 ok"},
     {kAskMain1, "destroy main"}},
    {"the last window destroyed ends the program even with the tray shown",
     {"main"},
     {"close main", "finish main close #1 ok"},
     {kAskMain1, "destroy main", "exit-request none: allow"}},
    {"a close whose request cannot be sent is forgotten; the next one starts afresh",
     {"main"},
     {"unreachable main", "close main", "reachable main", "close main"},
     {R"(to main: jqv-save-before-close {"quit":false,"requestId":"#1"})"}},
    {"a failed destroy is the answer, and the next close starts afresh",
     {"main"},
     {"undestroyable main", "close main", "finish main close #1 ok", "close main"},
     {kAskMain1, "finish failed: cannot destroy main",
      R"(to main: jqv-save-before-close {"quit":false,"requestId":"#2"})"}},
    {"a failure answer cancels the close everywhere and drops its record",
     {"main", "content-a"},
     {"close main", "finish main close #1 fail", "finish main close #1 ok"},
     {kAskMain1, "to main,content-a: jqv-close-cancelled null"}},
    {"a quit asks every window with one id and exits only after both confirm",
     {"main", "content-a"},
     {"quit", "finish main quit #1 ok", "finish main quit #1 ok", "finish content-a quit #1 ok"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "show_window content-a",
      R"(to content-a: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "exit-request 0: allow"},
     true},
    {"any failure during a quit cancels it for both windows, and later confirmations do nothing",
     {"main", "content-a"},
     {"quit", "finish main quit #1 ok", "finish content-a quit #1 fail",
      "finish content-a quit #1 ok"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "show_window content-a",
      R"(to content-a: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "to main,content-a: jqv-close-cancelled null"}},
    {"a failure from a window without a record still cancels the quit; a new quit draws a new id",
     {"main"},
     {"quit", "finish content-x close #new fail", "quit"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "to main: jqv-close-cancelled null", "show_window main",
      R"(to main: jqv-save-before-close {"quit":true,"requestId":"#2"})"}},
    {"a confirmation with another quit's id changes nothing",
     {"main"},
     {"quit", "finish main quit #new ok", "finish main close #1 ok"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})"}},
    {"while a quit runs, close, tray quit and exit requests start nothing; the exit is held back",
     {"main"},
     {"quit", "close main", "tray-quit", "exit", "exit 0"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "exit-request none: prevent", "exit-request 0: prevent"}},
    {"a failed send to the second of three windows leaves the third alone and cancels everywhere",
     {"main", "content-a", "content-b"},
     {"unreachable content-a", "quit", "finish main quit #1 ok"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "show_window content-a", "to main,content-a,content-b: jqv-close-cancelled null"}},
    {"an exit request with windows open is held back and starts the quit",
     {"main"},
     {"exit"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "exit-request none: prevent"}},
    {"the restart code passes at once but still asks the pages to save",
     {"main"},
     {"exit 2147483647"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "exit-request 2147483647: allow"}},
    {"an exit request with no window open passes", {}, {"exit 3"}, {"exit-request 3: allow"}},
    {"the tray's quit with no window open exits with code 0",
     {},
     {"tray-quit"},
     {"exit-request 0: allow"}},
    {"the tray's quit with a window open asks it first",
     {"main"},
     {"tray-quit", "finish main quit #1 ok"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "exit-request 0: allow"},
     true},
    {"a window opened during a quit is not waited for",
     {"main"},
     {"quit", "open content-b", "finish content-b quit #1 ok", "finish main quit #1 ok"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "exit-request 0: allow"},
     true},
    {"a window closed on its own during a quit leaves the quit's set",
     {"main", "content-a"},
     {"close content-a", "quit", "finish main quit #2 ok", "finish content-a close #1 ok"},
     {R"(to content-a: jqv-save-before-close {"quit":false,"requestId":"#1"})", "show_window main",
      R"(to main: jqv-save-before-close {"quit":true,"requestId":"#2"})", "show_window content-a",
      R"(to content-a: jqv-save-before-close {"quit":true,"requestId":"#2"})", "destroy content-a",
      "exit-request 0: allow"},
     true},
    {"a window asked on its own before the quit answers both requests separately",
     {"main"},
     {"close main", "quit", "finish main quit #2 ok"},
     {kAskMain1, "show_window main",
      R"(to main: jqv-save-before-close {"quit":true,"requestId":"#2"})", "exit-request 0: allow"},
     true},
    {"a destroyed window no longer holds up the quit",
     {"main", "content-a"},
     {"quit", "finish main quit #1 ok", "gone content-a"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "show_window content-a",
      R"(to content-a: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "exit-request 0: allow"},
     true},
    {"a window whose page is gone no longer holds up the quit",
     {"main", "content-a"},
     {"quit", "crash content-a", "finish main quit #1 ok"},
     {"show_window main", R"(to main: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "show_window content-a",
      R"(to content-a: jqv-save-before-close {"quit":true,"requestId":"#1"})",
      "exit-request 0: allow"},
     true},
    {"a page gone and loaded again can still answer its window's close",
     {"main", "content-a"},
     {"close content-a", "crash content-a", "finish content-a close #1 ok"},
     {R"(to content-a: jqv-save-before-close {"quit":false,"requestId":"#1"})",
      "destroy content-a"}},
    {"a destroyed window's single close is forgotten",
     {"main", "content-a"},
     {"close content-a", "gone content-a", "open content-a", "close content-a"},
     {R"(to content-a: jqv-save-before-close {"quit":false,"requestId":"#1"})",
      R"(to content-a: jqv-save-before-close {"quit":false,"requestId":"#2"})"}},
};

TEST(CloseHandshake, EventSequences) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new application for each row, so no window, record or id number carries over and each row
    // can count from #1.
    FakeApp app(c.windows);
    for (const auto& step : c.steps) run_step(app, step);
    EXPECT_EQ(app.log, c.expected);
    // The log alone cannot tell an exit permitted by a confirmed quit from one let through for
    // want of windows.
    EXPECT_EQ(app.life.exit_allowed(), c.exit_allowed);
  }
}

// Follows a quit past its end: a late failure with the same id returns without an error but does
// not take the permission back, and a later exit request passes with a code of its own, here 5.
TEST(CloseHandshake, ExitAllowedIsFinalAndLetsEveryExitThrough) {
  FakeApp app({"main", "content-a"});
  app.life.begin_quit(app);
  const std::string id = app.id("#1");
  ASSERT_TRUE(app.life.finish_close(app, "main", true, id, true).ok());
  ASSERT_TRUE(app.life.finish_close(app, "content-a", true, id, true).ok());
  ASSERT_EQ(app.exited, 0);
  EXPECT_TRUE(app.life.finish_close(app, "main", true, id, false).ok());
  EXPECT_TRUE(app.life.exit_allowed());
  EXPECT_EQ(app.life.handle_exit_requested(app, 5), ExitDecision::Allow);
}

TEST(CloseHandshake, PayloadKeysInOrder) {
  // Compares the written text, so the order of the keys and the lack of spaces count too.
  EXPECT_EQ(to_compact_json(save_before_close_payload(true, "x")),
            R"({"quit":true,"requestId":"x"})");
}

}  // namespace
}  // namespace quorin
