#pragma once
// Everything that differs between operating systems lives behind this header, so that a Windows
// build only needs its own platform source. The rest of the back end keeps Windows' semantics
// (names, links, "no replace" renames) on every system.

#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace quorin::platform {

namespace fs = std::filesystem;

// The per-user application-data folder that the data folder "QuorinNoteEditor" goes into:
// $XDG_DATA_HOME when set and absolute, else $HOME/.local/share. None when neither is usable.
std::optional<fs::path> user_data_base_dir();

// True when the item itself (not its target) is a symbolic link or another kind of link.
// Never follows the link; a missing item is not a link.
bool is_link(const fs::path& path);

// The longest entry name, in bytes, that the file system holding `folder` takes (asked of the
// nearest folder on the way that exists; NAME_MAX where the system cannot tell).
size_t longest_name_bytes(const fs::path& folder);
// Fails with "name too long", and the limit in bytes left for `name`, when the entry `name` +
// `suffix` in `folder` is longer than its file system takes, so a multi-step change can be
// refused before its first step.
Status check_name_length(const fs::path& folder, std::string_view name,
                         std::string_view suffix = {});
// The same for a whole path: "File name too long" beyond the longest path the system takes.
Status check_path_length(std::string_view path);

// Renames a file or folder; fails with "File exists (os error 17)" instead of replacing
// anything at the destination, an empty folder included.
Status rename_no_replace(const fs::path& from, const fs::path& to);

// Renames a file over an existing file (the last step of an atomic write).
Status rename_replace(const fs::path& from, const fs::path& to);

// Creates a hard link; never replaces an existing destination.
Status hard_link(const fs::path& existing, const fs::path& link);

// Opens (creating it when missing) a file and takes an exclusive lock on it that another process
// cannot take while this one holds it. Returns the descriptor that holds the lock, or none when
// another process holds it. The lock goes with the descriptor (release_file_lock) or the process.
Result<std::optional<int>> try_lock_file(const fs::path& file);
void release_file_lock(int descriptor);

// The kind of a folder entry, the entry itself: a link is a link, never its target.
enum class EntryKind { File, Folder, Link, Other };

// Calls `visit` with the name and kind of every entry of a folder ("." and ".." left out). The
// kinds come from the listing itself where the file system records them, so a walk of a large
// tree costs no look-up per entry. Fails when the folder cannot be read or is itself a link.
Status list_folder(const fs::path& folder,
                   const std::function<void(std::string_view name, EntryKind kind)>& visit);

// Flushes a folder's entries to disk, so a rename into it survives a power loss.
Status sync_dir(const fs::path& dir);

// A file opened for writing that was created new (never an existing file).
class Folder;

class NewFile {
 public:
  static Result<NewFile> create(const fs::path& path);
  NewFile(NewFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  NewFile& operator=(NewFile&&) = delete;
  ~NewFile();

  Status write_all(std::string_view data);
  // Starts writing what was written out to the disk without waiting, so that one flush of many
  // files later finds most of them written already.
  void start_writeback();
  Status sync();
  Status close();

 private:
  friend class Folder;
  explicit NewFile(int fd) : fd_(fd) {}
  int fd_;
};

// A file time as the file system keeps it: seconds since 1970 and the nanoseconds after them.
struct FileTime {
  long long seconds = 0;
  long nanos = 0;
  auto operator<=>(const FileTime&) const = default;
};

// The identity of the item a path names, links followed: two paths to one folder give the same
// identity (used to notice a link that leads back into its own ancestors). None when unreadable.
struct FileId {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileId&) const = default;
};

// What a look-up of one item found.
struct ItemInfo {
  EntryKind kind = EntryKind::Other;
  FileId id;
  unsigned long long size = 0;
  FileTime modified, changed;
  bool operator==(const ItemInfo&) const = default;
};

// A folder held open by its descriptor: the names inside it are looked up from it, so a long
// path is walked once per command instead of once per step, and a step cannot be led elsewhere by
// a folder on the way that is swapped meanwhile. Names are single entries (no "/").
class Folder {
 public:
  // The folder a path names, links followed as for any path.
  static Result<Folder> open(const fs::path& path);
  // The folder `relative` names below `root` (itself reached as named), passing no link. None on
  // failure, with the system's error number in `error`: ELOOP (or EXDEV) when a link is on the
  // way, the last name included; "." and ".." are refused.
  static std::optional<Folder> open_beneath(const fs::path& root, std::string_view relative,
                                            int& error);
  Folder(Folder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Folder& operator=(Folder&& other) noexcept;
  ~Folder();

  // A folder inside this one; a link in its place is refused (ELOOP). None on failure, with the
  // system's error number in `error`.
  std::optional<Folder> open_child(std::string_view name, int& error) const;
  // The folder itself.
  std::optional<ItemInfo> info() const;
  // An item inside; `follow`: a link's target instead of the link. None when it cannot be looked
  // up.
  std::optional<ItemInfo> info(std::string_view name, bool follow) const;
  Status create_folder(std::string_view name) const;
  // Reads a whole file (links followed); `size_hint`, the size it was seen with, saves a look-up.
  Result<std::string> read_file(std::string_view name,
                                std::optional<size_t> size_hint = std::nullopt) const;
  Result<NewFile> create_file(std::string_view name) const;
  // As rename_replace and rename_no_replace, both names inside this folder.
  Status rename(std::string_view from, std::string_view to, bool replace) const;
  // Swaps the two entries in one step (renameat2 with RENAME_EXCHANGE). False, with nothing
  // changed, where the file system cannot swap.
  Result<bool> exchange(std::string_view a, std::string_view b) const;
  bool remove_file(std::string_view name) const;
  // Flushes the folder's entries, as sync_dir does.
  Status sync() const;
  // Calls `visit` with every entry's name and kind, as list_folder does.
  Status list(const std::function<void(std::string_view name, EntryKind kind)>& visit) const;

 private:
  explicit Folder(int fd) : fd_(fd) {}
  int fd_;
};

// Flushes every file written on the file system that holds the path (one call instead of one
// flush per file, for operations that write many files before a single commit step).
Status sync_filesystem(const fs::path& path);

// An existing file opened for reading and writing; never created or truncated.
class ExistingFile {
 public:
  static Result<ExistingFile> open_read_write(const fs::path& path);
  static Result<ExistingFile> open_read(const fs::path& path);
  ExistingFile(ExistingFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ExistingFile& operator=(ExistingFile&&) = delete;
  ~ExistingFile();

  // Reads exactly `size` bytes at the current position; a shorter file fails with
  // "failed to fill whole buffer".
  Result<std::string> read_exact(size_t size);
  // Reads up to `size` bytes at the current position; 0 at the end.
  Result<size_t> read_some(char* buffer, size_t size);
  // Gives the file the mode a file this process creates gets (0666 less the umask), for a file
  // that another component made private.
  Status use_default_mode();
  Status sync();
  Status close();

 private:
  explicit ExistingFile(int fd) : fd_(fd) {}
  int fd_;
};

// How open_file_beneath resolves the path: the kernel's own confined look-up (openat2) where it
// has one, else a walk of one component at a time; Walk forces the second.
enum class BeneathLookup { Best, Walk };

// Opens a regular file for reading by its path relative to the folder `root`, which is itself
// reached as named (links followed). No step may leave `root` or pass a link, so a component
// swapped for a link while the call runs refuses instead of leading elsewhere; "." and ".." are
// refused. A folder, device or pipe is refused without reading it. Returns the open descriptor,
// which the caller closes.
Result<int> open_file_beneath(const fs::path& root, std::string_view relative,
                              BeneathLookup lookup = BeneathLookup::Best);

// Reads a whole file (links followed).
Result<std::string> read_whole_file(const fs::path& path);
// A regular file read whole, with its size as it was opened in `size`; none, unread, when that is
// above `limit`. Anything else fails as a size look-up would (EISDIR, ENOTSUP).
Result<std::optional<std::string>> read_whole_file_up_to(const fs::path& path,
                                                         unsigned long long limit,
                                                         unsigned long long& size);

// Reads a note folder's Markdown file into `text` when the folder is complete and plain: the
// folder, "assets" and "versions" are folders, ".note.json" and the Markdown file are regular
// files, and none of them is a link. False when anything differs or fails (the caller then takes
// the general route, which reports or repairs it).
bool read_plain_note(const fs::path& folder, const std::string& markdown_name, std::string& text);

// Lets the allocator keep freed memory for reuse instead of handing it back to the system after
// every large request: each give-back flushes the address space on every core, which cost more
// than the rest of a save. Call once at start-up.
void keep_freed_memory_for_reuse();

// Lets the allocator hand large freed blocks back to the system, for a process that makes large
// transient copies now and then and then rests (the program: a listing of 100,000 notes is some
// 20 MB of text, copied on its way to the page). By default the first large block freed raises the
// allocator's limits to its size, and from then on such blocks, and twice as much free memory at
// the heap's top, stay with the process for good. Fixed limits instead: blocks of 1 MiB and more
// are mapped on their own and returned as they are freed, and at most 2 MiB of free memory is kept
// at a heap's top for reuse. A user's own tuning of the allocator in the environment wins. Call
// once at start-up, before other threads run.
void return_large_freed_blocks();

// Lets go of this process's mapping of read-only file pages in [data, data + size) (the program's
// embedded files): the system maps a file's pages in large blocks, so reading a few embedded files
// keeps most of the others in memory too. A later read maps them again from the file.
void release_mapped_file_pages(const void* data, size_t size);

// Fills the buffer from the system's cryptographic random source.
void fill_random(void* buffer, size_t size);

// A text that no other process shares, drawn once per process (a forked child draws its own),
// followed by a count that grows with every call: for names that must never clash.
std::string unique_name_part();
// True for a text unique_name_part gives.
bool is_unique_name_part(std::string_view text);

// Marks the open file as changed now and returns its change time as the file system recorded
// it: a file made later on the same file system never has an earlier change time.
std::optional<FileTime> touch_change_time(int descriptor);

// Removes a regular file (never a link) whose change time is before `moment`; true when removed.
bool remove_file_changed_before(const fs::path& file, FileTime moment);

// The creation time of a file when the file system records one (statx birth time).
std::optional<FileTime> birth_time(const fs::path& path);

// The last-write time of a file or folder, links followed. None when it cannot be read.
std::optional<FileTime> modified_time(const fs::path& path);

std::optional<FileId> file_id(const fs::path& path);

// What a look-up of the item a path names found; `follow`: a link's target instead of the link.
std::optional<ItemInfo> item_info(const fs::path& path, bool follow);

// Change notifications for folders (inotify on Linux). A watched folder reports what happens to
// its own entries (a name created, removed, renamed, written, its attributes changed) and to the
// folder itself (removed or moved). The system queues a change while the call that makes it runs,
// so `take_changes` right after a write, by this process or another, sees it. Nothing waits and
// no thread runs: changes wait in the system's queue until they are taken. One owner at a time.
class FolderWatcher {
 public:
  FolderWatcher();
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // A handle for the folder (links followed), or none when it cannot be watched: no
  // notifications on this system, the user's limit of watches reached, or an unreadable folder.
  // The caller then has to look at the folder's times itself. One folder reached by two paths
  // gives one handle, and `remove` ends it for both: a caller that adds a folder more than once
  // removes it once, when it needs none of them any more (it keeps a record per handle anyway, and
  // a library has one watch per note).
  std::optional<int> add(const fs::path& folder);
  void remove(int watch);

  struct Change {
    int watch;
    std::string name;  // the entry inside the folder; empty for the folder itself
    bool content_only = false;  // only written or changed in its attributes
    bool gone = false;  // the folder itself was removed: its handle no longer reports
  };
  // Appends the changes since the last call. False when the system dropped some (its queue ran
  // over): then anything watched may have changed.
  bool take_changes(std::vector<Change>& out);

 private:
  int fd_ = -1;
};

// Loads a shared library by its file name (the system's search path); null when it cannot be
// loaded. It stays loaded for the rest of the process.
void* load_shared_library(const char* name);
// The address of a symbol of a loaded library; null when it has none.
void* shared_library_symbol(void* library, const char* name);

// Local broken-down time for a moment.
std::tm local_time(std::time_t moment);

// Starts a program with one argument without waiting for it; the child is reaped in the
// background. Fails with the system error when it cannot be started.
Status spawn_detached(const std::string& program, const std::string& argument);

// Whether the process runs as the superuser.
bool running_as_root();

// False when the system's settings forbid a user namespace to this user, which the web engine's
// sandbox needs outside root (kernel.unprivileged_userns_clone or user.max_user_namespaces at 0).
// Read from the settings, not tried: a try costs a fork, several milliseconds of every start.
bool user_namespaces_allowed();

// Turns the termination signals (SIGTERM, SIGINT, SIGHUP) into one readable byte each on the
// returned descriptor, so the event loop can end the program cleanly. Call once.
Result<int> termination_signal_fd();

// Opens a file or folder in the system's file manager ("xdg-open" found on PATH, with the path
// as its one argument) without waiting for it.
Status show_in_file_manager(const fs::path& item);

}  // namespace quorin::platform
