// What stops the start before the web engine is made, and what lets it go on.
#include "shell/start_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

namespace quorin::shell {
namespace {

// A start that passes, for the cases to spoil. The platform is empty, so wayland and then xcb are
// tried; wayland is not in the plugin list, but xcb is and its server answers. Root, sandbox and
// namespaces keep their harmless defaults.
StartFacts on_desktop() {
  StartFacts facts;
  facts.x_display = ":0";
  facts.x_answers = true;
  facts.platforms_installed = {"eglfs", "minimal", "offscreen", "vnc", "xcb"};
  return facts;
}

// Clears the answer along with the name, as read_start_facts would leave them for an unset
// DISPLAY. Wayland needs no clearing, because on_desktop sets none.
void no_display(StartFacts& f) {
  f.x_display.clear();
  f.x_answers = false;
}

// Each case changes its own fresh copy of on_desktop, so changes do not add up from one to the
// next. The expected text is only a fragment, which leaves the rest of the message free to be
// reworded.
TEST(StartCheck, StopsWithWhatToDoOnlyWhereTheEngineOrQtWouldRefuse) {
  struct Case {
    const char* what;
    void (*change)(StartFacts&);
    const char* said;  // a part of the message, or null when the start goes on
  };
  const Case cases[] = {
      {"a normal user on a desktop", [](StartFacts&) {}, nullptr},
      {"root with the sandbox on", [](StartFacts& f) { f.root = true; },
       "QTWEBENGINE_DISABLE_SANDBOX=1"},
      {"root with the sandbox off", [](StartFacts& f) { f.root = true, f.sandbox_off = true; },
       nullptr},
      {"no user namespace", [](StartFacts& f) { f.user_namespaces = false; }, "user namespaces"},
      {"no user namespace, sandbox off",
       [](StartFacts& f) { f.user_namespaces = false, f.sandbox_off = true; }, nullptr},
      {"no display", [](StartFacts& f) { no_display(f); }, "QT_QPA_PLATFORM=offscreen"},
      {"no display, xcb asked for", [](StartFacts& f) { no_display(f), f.platform = "xcb"; },
       "no display"},
      {"no display, wayland then xcb",
       [](StartFacts& f) { no_display(f), f.platform = "wayland;xcb"; }, "no display"},
      {"no display, offscreen", [](StartFacts& f) { no_display(f), f.platform = "offscreen"; },
       nullptr},
      {"no display, xcb then offscreen",
       [](StartFacts& f) { no_display(f), f.platform = "xcb;offscreen"; }, nullptr},
      {"an X display that does not answer",
       [](StartFacts& f) { f.x_display = ":97", f.x_answers = false; },
       "DISPLAY=:97 (no X server answers"},
      {"it does not answer, offscreen asked for",
       [](StartFacts& f) { f.x_answers = false, f.platform = "offscreen"; }, nullptr},
      {"it does not answer, xcb then offscreen",
       [](StartFacts& f) { f.x_answers = false, f.platform = "xcb;offscreen"; }, nullptr},
      {"only a Wayland display, no Wayland plugin",
       [](StartFacts& f) {
         // The compositor answers, but the plugin list from on_desktop has no "wayland", so the
         // message must blame the plugin and not the display.
         no_display(f), f.wayland_display = "wayland-0", f.wayland_answers = true;
       },
       "Wayland support is not installed"},
      {"a Wayland display that does not answer",
       [](StartFacts& f) {
         // The reverse of the case before: the plugin is there and wayland_answers keeps its
         // default, false.
         no_display(f), f.wayland_display = "wayland-9", f.platforms_installed.push_back("wayland");
       },
       "WAYLAND_DISPLAY=wayland-9 (no Wayland compositor"},
      {"a Wayland display that answers",
       [](StartFacts& f) {
         // With plugin and answer both present Wayland is usable, so the missing X display does
         // not matter.
         no_display(f), f.wayland_display = "wayland-0", f.wayland_answers = true,
                        f.platforms_installed.push_back("wayland");
       },
       nullptr},
      {"a platform Qt does not have", [](StartFacts& f) { f.platform = "bogus"; },
       "QT_QPA_PLATFORM=bogus names no window system that Qt has here (it has eglfs, minimal, offscreen, vnc, xcb)"},
      {"a platform with options, in capitals",
       [](StartFacts& f) { f.platform = "OffScreen:fontengine=freetype"; }, nullptr},
      {"root, no display: the root comes first",
       [](StartFacts& f) { f.root = true, no_display(f); }, "as root"},
  };
  for (const Case& c : cases) {
    StartFacts facts = on_desktop();
    c.change(facts);
    auto problem = start_problem(facts);
    if (c.said == nullptr) {
      EXPECT_EQ(problem, std::nullopt) << c.what;
    } else {
      // An assertion and not an expectation, because the next line dereferences the message.
      ASSERT_TRUE(problem.has_value()) << c.what;
      EXPECT_NE(problem->find(c.said), std::string::npos) << c.what << ": " << *problem;
    }
  }
}

// The facts as read from this machine: its plugins, and a display no server runs at.
TEST(StartCheck, FindsQtsPlatformPluginsAndADisplayThatDoesNotAnswer) {
  setenv("DISPLAY", ":97", 1);
  // Naming xcb alone keeps a Wayland session on the testing machine out of the result: only the X
  // display is asked, and the start has no second platform to fall back on.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  StartFacts facts = read_start_facts();
  // Cleared before the checks, since a failed ASSERT leaves the test early and would leak the
  // settings into later tests. Values set before the run are not put back.
  unsetenv("DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
  // Needs a Qt installation with both the offscreen and the xcb plugin in the folders that
  // installed_platforms reads.
  EXPECT_NE(
      std::find(facts.platforms_installed.begin(), facts.platforms_installed.end(), "offscreen"),
      facts.platforms_installed.end());
  EXPECT_NE(std::find(facts.platforms_installed.begin(), facts.platforms_installed.end(), "xcb"),
            facts.platforms_installed.end());
  EXPECT_FALSE(facts.x_answers);
  // Takes the sandbox checks out of the way, so that start_problem reaches the display even when
  // run as root or where user namespaces are forbidden.
  facts.root = false, facts.sandbox_off = true;  // whoever runs the test
  ASSERT_TRUE(start_problem(facts).has_value());
  EXPECT_NE(start_problem(facts)->find("DISPLAY=:97"), std::string::npos);
}

// The engine turns its sandbox off for QTWEBENGINE_DISABLE_SANDBOX with any value, even empty,
// and for --no-sandbox among its flags; the check reads them as it does.
TEST(StartCheck, ReadsTheSandboxSwitchesAsTheEngineDoes) {
  struct Case {
    const char* disable;  // null: unset
    const char* flags;
    bool off;
  };
  // The rows with "" and "0" tell presence from value: a check for a non-empty or true value would
  // fail them. The last two rows show that only --no-sandbox among the flags counts, wherever it
  // stands.
  const Case cases[] = {
      {nullptr, nullptr, false},
      {"1", nullptr, true},
      {"", nullptr, true},
      {"0", nullptr, true},
      {nullptr, "--single-process --no-sandbox", true},
      {nullptr, "--disable-gpu", false},
  };
  for (const Case& c : cases) {
    // Both variables are set or cleared in every round, so neither the previous case nor the
    // caller's environment shows through.
    if (c.disable)
      setenv("QTWEBENGINE_DISABLE_SANDBOX", c.disable, 1);
    else
      unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (c.flags)
      setenv("QTWEBENGINE_CHROMIUM_FLAGS", c.flags, 1);
    else
      unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // This reads the full set of facts, plugins and displays included, but compares only the
    // sandbox switch, so the machine's other settings do not affect the result.
    EXPECT_EQ(read_start_facts().sandbox_off, c.off)
        << (c.disable ? c.disable : "unset") << " / " << (c.flags ? c.flags : "unset");
  }
  // The last case leaves flags set, which later tests in this process would otherwise inherit.
  unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

}  // namespace
}  // namespace quorin::shell
