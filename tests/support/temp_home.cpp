/*
 * Gives a test its own data folder, plus helpers that read and write raw bytes and list names.
 * TempHome changes XDG_DATA_HOME for the whole process and puts the former state back at the end,
 * so create it before the code or child process that reads the variable.
 */
#include "support/temp_home.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace quorin::test {

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorin-test-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  base_ = ::mkdtemp(buffer.data());
  // An unset variable and an empty one are kept apart, so the destructor can restore either.
  if (const char* old = ::getenv("XDG_DATA_HOME")) {
    had_xdg_ = true;
    old_xdg_ = old;
  }
  ::setenv("XDG_DATA_HOME", base_.c_str(), 1);
}

TempHome::~TempHome() {
  if (had_xdg_)
    ::setenv("XDG_DATA_HOME", old_xdg_.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(base_, ec);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, so wait_for_name may poll one that does
  // not exist yet.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string wait_for_name(const std::vector<std::filesystem::path>& folders,
                          const std::string& prefix) {
  for (int i = 0; i < 20000; ++i) {
    for (const std::filesystem::path& folder : folders)
      for (const std::string& name : folder_names(folder))
        if (name.rfind(prefix, 0) == 0) return name;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {};
}

}  // namespace quorin::test
