#pragma once
// Fresh data folders for the library tests: one holding a single note, and an empty library
// driven through the command driver.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin::test {

// A fresh data folder holding one note folder (the library-relative `path`) with only its
// Markdown file, so the library check does not seed the sample notebooks either.
struct NoteHome {
  NoteHome(const std::string& path, const std::string& text)
      : folder(home.library() / path),
        markdown(folder / (folder.filename().string() + ".md")),
        versions(folder / "versions") {
    write_file(markdown, text);
  }

  TempHome home;
  std::filesystem::path folder, markdown, versions;
};

// A fresh, empty library driven through the command driver: "Notebooks" exists, so the library
// check does not seed the sample notebooks.
class LibraryFixture : public ::testing::Test {
 protected:
  explicit LibraryFixture(std::vector<std::string> driver_args = {})
      : made_(std::filesystem::create_directories(home_.library())),
        driver_(std::move(driver_args)) {}

  // Runs a command that must succeed and returns its value.
  Json ok(const std::string& command, const Json& args = Json::object(),
          const std::string& window = "main") {
    Json answer = driver_.call(command, args, window);
    EXPECT_TRUE(answer.value("ok", false))
        << command << " " << args.dump() << " -> " << answer.dump();
    return answer.value("value", Json());
  }
  // Runs a command that must fail and returns its error text.
  std::string fails(const std::string& command, const Json& args = Json::object(),
                    const std::string& window = "main") {
    return error_of(driver_.call(command, args, window));
  }

  std::filesystem::path lib(const std::string& relative) const {
    return home_.library() / relative;
  }
  // A note folder holding only its Markdown file.
  void note(const std::string& relative, const std::string& text) {
    write_file(lib(relative) / (lib(relative).filename().string() + ".md"), text);
  }
  std::string order(const std::string& relative = "") const {
    return read_file((relative.empty() ? home_.library() : lib(relative)) / ".order.json");
  }

  TempHome home_;
  bool made_;
  DriverClient driver_;
};

}  // namespace quorin::test
