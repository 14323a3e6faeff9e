#pragma once
// A temporary data folder for one test: points XDG_DATA_HOME at a fresh folder and removes it after.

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

  const std::filesystem::path& base() const { return base_; }       // XDG_DATA_HOME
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

}  // namespace quorin::test
