#include "library/library_check.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/uuid.h"
#include "library/files.h"
#include "library/paths.h"
#include "library/sample_library.h"
#include "library/side_files.h"
#include "library/temporary_path.h"
#include "library/text.h"
#include "platform/platform.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStagingPrefix = ".jqv-initialize-";

// Creates a folder and its missing parents; an existing file in the way is the system's
// already-exists error.
Status create_folder_chain(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec == std::errc::not_a_directory && fs::exists(folder)) return AppError::io(EEXIST);
  if (ec) return AppError::io(ec);
  if (!fs::is_directory(folder, ec)) return AppError::io(EEXIST);
  return {};
}

Status append_to_order(const fs::path& folder, const std::string& name, bool notebook) {
  OrderFile order = read_order_file(folder);
  move_to_order_end(notebook ? order.notebooks : order.notes, name);
  return write_order_file(folder, order);
}

Status add_sample_note(const fs::path& root, const SampleNote& sample) {
  fs::path notebook = root;
  std::string_view rest = sample.notebook_path;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string segment(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    QUORIN_TRY(append_to_order(notebook, segment, true));
    notebook /= segment;
    QUORIN_TRY(create_folder_chain(notebook));
    QUORIN_TRY(write_notebook_meta(notebook, NotebookMeta{}));
  }

  std::string title(sample.title);
  fs::path note = notebook / title;
  QUORIN_TRY(create_folder_chain(note));
  std::string text = normalize_line_endings(sample.text);
  for (char& c : text)
    if (c == '\r') c = '\n';
  QUORIN_TRY(write_atomic(note_markdown_file(note, title), text));
  QUORIN_TRY(ensure_note_dir(note));
  QUORIN_TRY(append_to_order(notebook, title, false));

  if (sample.title == kLogoNoteTitle) {
    fs::path logo = note / std::string(kLogoAssetPath);
    QUORIN_TRY(create_folder_chain(logo.parent_path()));
    QUORIN_TRY(write_atomic(logo, editor_logo_png()));
  }
  return {};
}

Status build_sample_library(const fs::path& data, const fs::path& target) {
  QUORIN_TRY(create_folder_chain(data));
  // The sample library is built aside and only becomes "Notebooks" by the final rename, so no
  // command ever sees it half built.
  QUORIN_ASSIGN(TemporaryPath staging, TemporaryPath::create_folder(data, kStagingPrefix));
  for (const SampleNote& sample : sample_notes())
    QUORIN_TRY(add_sample_note(staging.path(), sample));
  return staging.commit_as(target);
}

}  // namespace

Status ensure_library() {
  QUORIN_ASSIGN(fs::path data, data_dir());
  fs::path root = data / std::string(kLibraryFolderName);
  std::error_code ec;
  // Whatever "Notebooks" is (a folder, a link to one, even a file), it is the user's: leave it.
  bool present = fs::status(root, ec).type() != fs::file_type::none && !ec;
  if (!present) QUORIN_TRY(build_sample_library(data, root));

  QUORIN_ASSIGN(fs::path data_again, data_dir());
  return create_folder_chain(data_again / std::string(kTrashFolderName));
}

}  // namespace quorin
