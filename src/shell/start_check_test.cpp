// What stops the start before the web engine is made, and what lets it go on.
#include "shell/start_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace quorin::shell {
namespace {

StartFacts on_desktop() {
  StartFacts facts;
  facts.display = true;
  return facts;
}

TEST(StartCheck, StopsWithWhatToDoOnlyWhereTheEngineOrQtWouldRefuse) {
  struct Case {
    const char* what;
    void (*change)(StartFacts&);
    const char* said;  // a part of the message, or null when the start goes on
  };
  const Case cases[] = {
      {"a normal user on a desktop", [](StartFacts&) {}, nullptr},
      {"root with the sandbox on", [](StartFacts& f) { f.root = true; }, "QTWEBENGINE_DISABLE_SANDBOX=1"},
      {"root with the sandbox off", [](StartFacts& f) { f.root = true, f.sandbox_off = true; }, nullptr},
      {"no user namespace", [](StartFacts& f) { f.user_namespaces = false; }, "user namespaces"},
      {"no user namespace, sandbox off", [](StartFacts& f) { f.user_namespaces = false, f.sandbox_off = true; }, nullptr},
      {"no display", [](StartFacts& f) { f.display = false; }, "QT_QPA_PLATFORM=offscreen"},
      {"no display, xcb asked for", [](StartFacts& f) { f.display = false, f.platform = "xcb"; }, "no display"},
      {"no display, wayland then xcb", [](StartFacts& f) { f.display = false, f.platform = "wayland;xcb"; }, "no display"},
      {"no display, offscreen", [](StartFacts& f) { f.display = false, f.platform = "offscreen"; }, nullptr},
      {"no display, xcb then offscreen", [](StartFacts& f) { f.display = false, f.platform = "xcb;offscreen"; }, nullptr},
      {"root, no display: the root comes first", [](StartFacts& f) { f.root = true, f.display = false; }, "as root"},
  };
  for (const Case& c : cases) {
    StartFacts facts = on_desktop();
    c.change(facts);
    auto problem = start_problem(facts);
    if (c.said == nullptr) {
      EXPECT_EQ(problem, std::nullopt) << c.what;
    } else {
      ASSERT_TRUE(problem.has_value()) << c.what;
      EXPECT_NE(problem->find(c.said), std::string::npos) << c.what << ": " << *problem;
    }
  }
}

// The engine turns its sandbox off for QTWEBENGINE_DISABLE_SANDBOX with any value, even empty,
// and for --no-sandbox among its flags; the check reads them as it does.
TEST(StartCheck, ReadsTheSandboxSwitchesAsTheEngineDoes) {
  struct Case {
    const char* disable;  // null: unset
    const char* flags;
    bool off;
  };
  const Case cases[] = {
      {nullptr, nullptr, false}, {"1", nullptr, true}, {"", nullptr, true}, {"0", nullptr, true},
      {nullptr, "--single-process --no-sandbox", true}, {nullptr, "--disable-gpu", false},
  };
  for (const Case& c : cases) {
    if (c.disable) setenv("QTWEBENGINE_DISABLE_SANDBOX", c.disable, 1); else unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (c.flags) setenv("QTWEBENGINE_CHROMIUM_FLAGS", c.flags, 1); else unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    EXPECT_EQ(read_start_facts().sandbox_off, c.off) << (c.disable ? c.disable : "unset") << " / " << (c.flags ? c.flags : "unset");
  }
  unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

}  // namespace
}  // namespace quorin::shell
