#pragma once
// File reading and atomic writing for the store.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "platform/platform.h"

namespace quorin {

namespace fs = std::filesystem;

inline constexpr std::string_view kWriteTempPrefix = ".jqv-write-";

// True for the name of a write's temporary file: ".jqv-write-" and the unique part it is given
// (platform::unique_name_part), or a UUID, as earlier versions named it.
bool is_write_temp_name(std::string_view name);

// Writes the bytes to a fresh ".jqv-write-…" file beside the target, syncs it and renames it
// over the target, so a reader sees the old or the new file, never a torn one. Refuses a link at
// the target's place. On failure the target is unchanged and no temporary file remains.
// With Sync::Deferred the file is not flushed: the caller flushes the file system once
// (platform::sync_filesystem) before anything depends on the file, as a restore does before it
// moves its staging folder into the library.
enum class Sync { Now, Deferred };
Status write_atomic(const fs::path& target, std::string_view data, Sync sync = Sync::Now);

// A file by its name in an open folder. `seen_plain`: the caller has just looked it up and found
// no link there, so the writer need not look again.
struct FileIn {
  const platform::Folder& folder;
  std::string_view name;
  bool seen_plain = false;
};

// The same for a file in an open folder.
Status write_atomic(const FileIn& target, std::string_view data);

// Writes both files as write_atomic does, the first one durable before the second one replaces
// its target; their bytes go to the disk together. On failure the second target is unchanged.
Status write_atomic_in_order(const FileIn& first, std::string_view first_data, const FileIn& second,
                             std::string_view second_data);

// write_atomic for a target that must still hold `expected` when it is replaced, whatever
// another program writes meanwhile: the new file and the target are swapped in one step and the
// file swapped out is compared with `expected`. When it differs, the swap is undone (the other
// program's file is back in place) and the write fails with `conflict`. Where the file system
// cannot swap, a plain replacing rename is done.
Status write_atomic_if_unchanged(const FileIn& target, std::string_view data,
                                 std::string_view expected, std::string_view conflict);
// The same after writing `first` as write_atomic_in_order does.
Status write_atomic_in_order_if_unchanged(const FileIn& first, std::string_view first_data,
                                          const FileIn& second, std::string_view second_data,
                                          std::string_view expected, std::string_view conflict);

// Like write_atomic, but the target must not exist: the final step is a rename that never replaces
// anything, so a file that appeared at the target meanwhile is left untouched (the rename fails).
Status write_atomic_new(const fs::path& target, std::string_view data);

// write_atomic_new for a file written in pieces, so a large file is never whole in memory: the
// pieces go to the temporary file as they come, and commit() syncs it and renames it to the
// target without replacing anything. Dropped uncommitted (or after a failed step), the temporary
// file is removed and the target is untouched.
class NewFileWriter {
 public:
  static Result<NewFileWriter> create(const fs::path& target);
  // The same for a target outside the data folder: the temporary file is entered in the list of
  // outside temporaries (outside_temporaries.h) before it is made.
  static Result<NewFileWriter> create_outside(const fs::path& target);
  NewFileWriter(NewFileWriter&&) noexcept;
  NewFileWriter& operator=(NewFileWriter&&) = delete;
  ~NewFileWriter();
  Status append(std::string_view data);
  Status commit();

 private:
  struct State;
  explicit NewFileWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Creates a file that must not exist yet and writes the bytes, without a temporary file or a
// flush: for a staging folder that nobody reads until the operation commits it (after flushing
// the file system once). On failure no partial file remains. Writeback::Start starts the writing
// out at once; WithTheFlush leaves it all to the flush, which writes many small files in fewer
// trips to the disk than one start per file.
enum class Writeback { Start, WithTheFlush };
Status write_staged_file(const fs::path& target, std::string_view data,
                         Writeback writeback = Writeback::Start);

// Reads a whole file as bytes.
Result<std::string> read_file_bytes(const fs::path& path);

// The bytes when they are UTF-8; "文件不是有效的 UTF-8 文本" otherwise.
Result<std::string> checked_text(std::string bytes);

// Reads a whole file that must be UTF-8 ("文件不是有效的 UTF-8 文本" otherwise).
Result<std::string> read_text_file(const fs::path& path);
Result<std::string> read_text_file(const platform::Folder& folder, std::string_view name,
                                   std::optional<size_t> size_hint = std::nullopt);

}  // namespace quorin
