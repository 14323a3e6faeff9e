#pragma once
// A temporary data folder for one test: points XDG_DATA_HOME at a fresh folder and removes it
// after.

#include <filesystem>
#include <string>
#include <vector>

namespace quorin::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& base() const { return base_; }  // XDG_DATA_HOME
  std::filesystem::path data() const { return base_ / "QuorinNoteEditor"; }
  std::filesystem::path library() const { return data() / "Notebooks"; }

 private:
  std::filesystem::path base_;
  std::string old_xdg_;
  bool had_xdg_ = false;
};

// Writes a file, creating its folders.
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);
// Names in a folder (sorted), "." entries included.
std::vector<std::string> folder_names(const std::filesystem::path& folder);
// Waits up to 20 s for a name that begins with the prefix in one of the folders, for a test that
// kills a process midway; returns the name, or the empty text when none showed up.
std::string wait_for_name(const std::vector<std::filesystem::path>& folders,
                          const std::string& prefix);

}  // namespace quorin::test
