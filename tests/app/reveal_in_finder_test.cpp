// reveal_in_finder through the real dispatcher, with a stand-in "xdg-open" first on PATH that
// writes down the arguments it was started with.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::TempHome;

// Every test gets its own home directory and a changed PATH. A test builds its DriverClient only
// after PATH is set, so that a process started from it inherits that value.
class RevealInFinder : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = home_.base() / "bin";
    record_ = home_.base() / "opened.txt";
    // The script writes opening.txt first and then renames it within the same directory, so
    // opened() can't find a record that is only half written.
    test::write_file(bin_ / "xdg-open",
                     "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" +
                         (home_.base() / "opening.txt").string() + "\"\nmv \"" +
                         (home_.base() / "opening.txt").string() + "\" \"" + record_.string() +
                         "\"\n");
    ::chmod((bin_ / "xdg-open").c_str(), 0755);
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returned.
    old_path_ = ::getenv("PATH");
    ::setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

  // What the opener was started with: the argument count, then each argument, a line each.
  std::string opened() {
    // The opener runs on its own and may finish after the command has answered, so this polls for
    // up to 100 × 50 ms = 5 s.
    for (int i = 0; i < 100 && !fs::exists(record_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string text = fs::exists(record_) ? test::read_file(record_) : "(not started)";
    // Removed so that the next opened() waits for a new record instead of reading this one again.
    fs::remove(record_);
    return text;
  }

  TempHome home_;
  fs::path bin_, record_;
  std::string old_path_;
};

TEST_F(RevealInFinder, OpensTheLibraryRootOrTheItemAsOneArgument) {
  DriverClient driver;
  EXPECT_EQ(driver.call("reveal_in_finder", {{"path", ""}}),
            Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(opened(), "1\n" + home_.library().string() + "\n");

  fs::create_directories(home_.library() / "My Notes" / "Day one");
  EXPECT_EQ(driver.call("reveal_in_finder", {{"path", "My Notes/Day one"}})["ok"], true);
  // The path holds two spaces: split at them it would arrive as at least three arguments, and the
  // first line would not be 1.
  EXPECT_EQ(opened(), "1\n" + (home_.library() / "My Notes" / "Day one").string() + "\n");
}

TEST_F(RevealInFinder, RefusesMissingAndInvalidItemsAndStartsNothing) {
  DriverClient driver;
  EXPECT_EQ(test::error_of(driver.call("reveal_in_finder", {{"path", "No such notebook/Gone"}})),
            "路径不存在");
  EXPECT_EQ(test::error_of(driver.call("reveal_in_finder", {{"path", "a\\b"}})),
            "无效的笔记库相对路径");
  EXPECT_EQ(
      test::error_of(driver.call("reveal_in_finder", {})),
      "invalid args `path` for command `reveal_in_finder`: command reveal_in_finder missing required key path");
  // There is no event to wait for when nothing starts, so an opener started by mistake gets 300 ms
  // to leave its record.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(record_));
  // The library check ran: the sample library exists.
  EXPECT_TRUE(fs::is_directory(home_.library()));
}

TEST_F(RevealInFinder, AnOpenerThatCannotStartIsTheAnswer) {
  fs::remove(bin_ / "xdg-open");
  ::setenv("PATH", bin_.c_str(), 1);
  DriverClient driver;
  EXPECT_EQ(test::error_of(driver.call("reveal_in_finder", {{"path", ""}})),
            "文件或文件夹不存在（No such file or directory (os error 2)）");
}

}  // namespace
}  // namespace quorin
