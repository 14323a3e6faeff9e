/*
 * Wraps the Linux calls for files, locks, folder watching, memory, programs and signals behind a
 * small interface. Failures mostly come back as an AppError built from errno, or as an empty
 * optional where the reason is not passed on. Paths below a root go through open_beneath_fd, which
 * checks each component and then uses openat2 or a walk by hand; Folder works relative to an open
 * descriptor, so its entries are still found if the folder is renamed. Descriptors belong to one
 * object at a time. Process-wide state is limited to the unique-name generator, the signal pipe
 * and the allocator settings.
 */
#include "platform/platform.h"

#include "core/system_errors.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

// The environment of this process, handed on as it is to programs started by spawn_detached.
extern char** environ;

namespace quorin::platform {

// XDG_DATA_HOME wins over HOME; an unset, empty or relative value is passed over, since a relative
// one would depend on the current folder. With only HOME=/home/u set the result is
// /home/u/.local/share. The folder is neither created nor tested for existence.
std::optional<fs::path> user_data_base_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg);
  if (const char* home = std::getenv("HOME"); home && *home && fs::path(home).is_absolute())
    return fs::path(home) / ".local" / "share";
  return std::nullopt;
}

// lstat looks at the link itself, so a dangling link still counts. A path that cannot be examined
// gives false, the same answer as for an ordinary file.
bool is_link(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISLNK(st.st_mode);
}

// PATH_MAX counts the closing NUL, hence >= here: with a PATH_MAX of 4096 the longest path
// accepted has 4095 bytes.
Status check_path_length(std::string_view path) {
  if (path.size() >= PATH_MAX) return AppError::io(ENAMETOOLONG);
  return {};
}

// The limit belongs to the file system, so it is asked of the folder itself or, while that does
// not exist yet, of its nearest existing parent. For /a/b/c with only /a present, the calls for c
// and b fail with ENOENT and /a answers.
size_t longest_name_bytes(const fs::path& folder) {
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    // pathconf returns -1 both for an error and for "no limit", and leaves errno alone in the
    // second case. Clearing it first lets "no limit" end the loop and fall back to NAME_MAX.
    errno = 0;
    long limit = ::pathconf(at.c_str(), _PC_NAME_MAX);
    if (limit > 0) return static_cast<size_t>(limit);
    // Only a folder still to be made is passed by; any other failure has no better answer above.
    if ((errno != ENOENT && errno != ENOTDIR) || at == at.parent_path()) break;
  }
  return NAME_MAX;
}

// Counts bytes, not characters, as the file system does. With a limit of 255 and a 3-byte suffix,
// a name of 252 bytes passes; one of 253 fails, and the message is given 252 as the room left for
// the name.
Status check_name_length(const fs::path& folder, std::string_view name, std::string_view suffix) {
  size_t limit = longest_name_bytes(folder);
  if (name.size() + suffix.size() <= limit) return {};
  // The test keeps the unsigned subtraction from wrapping round when the suffix alone fills the
  // limit.
  return AppError::io_text(name_too_long_text(limit > suffix.size() ? limit - suffix.size() : 0));
}

namespace {

// Returns 0, or -1 with errno set, like the system calls below it. Either side may be a path with
// AT_FDCWD or a name with an open folder, which lets the path functions and Folder::rename share
// it.
int rename_at(int from_dir, const char* from, int to_dir, const char* to, bool replace) {
  if (replace) return ::renameat(from_dir, from, to_dir, to);
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  // Only the two errors that can mean "flag not supported" lead to the fallback; EEXIST and the
  // rest go straight to the caller.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without RENAME_NOREPLACE: test first; the window between test and rename is
  // closed by the storage lock for the program's own writers.
  struct stat st {};
  // Looks at a link itself, so a dangling link at the target also counts as taken. Setting EEXIST
  // by hand gives callers the same error as the flag would.
  if (::fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(from_dir, from, to_dir, to);
}

}  // namespace

// An existing target fails with EEXIST and both files stay as they were.
Status rename_no_replace(const fs::path& from, const fs::path& to) {
  if (rename_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), false) != 0)
    return AppError::io(errno);
  return {};
}

// The target is swapped in one step: another process sees the old file or the new one, never a
// missing name. Both paths must be on the same file system, or the call fails with EXDEV.
Status rename_replace(const fs::path& from, const fs::path& to) {
  if (rename_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), true) != 0)
    return AppError::io(errno);
  return {};
}

// Never replaces: a taken link name fails with EEXIST. Both names must lie on one file system.
Status hard_link(const fs::path& existing, const fs::path& link) {
  if (::link(existing.c_str(), link.c_str()) != 0) return AppError::io(errno);
  return {};
}

// Has three outcomes: a descriptor when the lock was taken, an empty optional when someone else
// holds it, and an error for anything else. The lock lasts as long as the descriptor is open, so
// the caller must keep it and end with release_file_lock. O_CLOEXEC keeps a started program from
// inheriting the descriptor and holding the lock on.
Result<std::optional<int>> try_lock_file(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return AppError::io(errno);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close, which may change errno.
    int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::optional<int>();
    return AppError::io(err);
  }
  return std::optional<int>(fd);
}

// Closing the descriptor drops the flock with it. The lock file stays on disk, ready for the next
// try_lock_file.
void release_file_lock(int descriptor) { ::close(descriptor); }

namespace {

// Closes a descriptor when it goes out of scope, unless released.
class OwnedFd {
 public:
  // Accepts -1, so the result of an open call can be wrapped first and tested afterwards.
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor does nothing and the caller has to close the descriptor.
  int release() { return std::exchange(fd_, -1); }
  // Closes the old descriptor before taking the new one, so the new one must already be open and
  // must not be the one held.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// O_NONBLOCK: opening a pipe must not wait for a writer before the type check refuses it.
constexpr int kBeneathFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// RESOLVE_BENEATH makes the kernel refuse a path that leaves the root, and the other two flags
// refuse links in every component, not just the last as O_NOFOLLOW does. The call goes through
// syscall, so an old kernel answers with ENOSYS, which open_beneath_fd looks for.
int openat2_beneath(int root, const std::string& relative, int flags = kBeneathFlags) {
  // Must start zeroed: openat2 fails with EINVAL when mode is set without a flag that creates a
  // file.
  struct open_how how {};
  how.flags = static_cast<unsigned long long>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how));
}

// One component at a time ("." and ".." refused before): folders as O_PATH handles that are never
// links, the file with O_NOFOLLOW.
int walk_beneath(int root, std::string_view relative, int flags = kBeneathFlags) {
  // Works on a duplicate, because each step closes the folder it leaves and the caller's root has
  // to stay open.
  OwnedFd folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (folder.get() < 0) return -1;
  while (true) {
    size_t slash = relative.find('/');
    std::string part(relative.substr(0, slash));
    // No slash left means this is the last component, and only this one is opened with the
    // caller's flags. For "a/b/c.txt" the folders a and b are opened in turn and c.txt inside b.
    if (slash == std::string_view::npos)
      return ::openat(folder.get(), part.c_str(), flags | O_NOFOLLOW);
    relative.remove_prefix(slash + 1);
    // Doubled slashes, as in "a//b", give an empty part that names no folder.
    if (part.empty()) continue;
    // On a link, O_PATH | O_NOFOLLOW opens the link itself, which O_DIRECTORY then refuses.
    int next = ::openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    // The next folder was opened relative to the current one, so the current one can be closed
    // only now.
    folder.reset(next);
  }
}

}  // namespace

namespace {

// Opens `relative` below the open folder `base` as open_file_beneath describes; -1 and errno on
// failure.
int open_beneath_fd(int base, std::string_view relative, int flags, BeneathLookup lookup) {
  // A leading slash would make openat ignore the base folder, and a NUL would cut the path short
  // in the C string, so that another file than the one checked would be opened.
  if (relative.empty() || relative.front() == '/' ||
      relative.find('\0') != std::string_view::npos) {
    errno = EINVAL;
    return -1;
  }
  // Tests the components before either lookup runs: walk_beneath does no such test and would
  // follow ".." out of the root, while openat2 alone would accept "a/../b". EXDEV is also what
  // openat2 reports for a path that leaves the root.
  for (size_t start = 0; start <= relative.size();) {
    size_t end = std::min(relative.find('/', start), relative.size());
    std::string_view part = relative.substr(start, end - start);
    if (part == "." || part == "..") {
      errno = EXDEV;
      return -1;
    }
    start = end + 1;
  }
  int fd = -1;
  if (lookup == BeneathLookup::Best) {
    fd = openat2_beneath(base, std::string(relative), flags);
    // Kernels before 5.6, or sandboxes that filter the call, take the walk.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) lookup = BeneathLookup::Walk;
  }
  if (lookup == BeneathLookup::Walk) fd = walk_beneath(base, relative, flags);
  return fd;
}

}  // namespace

// Returns a readable descriptor, owned by the caller, and only for a regular file; a folder gives
// EISDIR and other kinds EINVAL. The type is asked of the open descriptor, not the path, so the
// file checked is the file returned.
Result<int> open_file_beneath(const fs::path& root, std::string_view relative,
                              BeneathLookup lookup) {
  OwnedFd base(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (base.get() < 0) return AppError::io(errno);
  int fd = open_beneath_fd(base.get(), relative, kBeneathFlags, lookup);
  if (fd < 0) return AppError::io(errno);
  OwnedFd file(fd);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return AppError::io(errno);
  if (!S_ISREG(st.st_mode)) return AppError::io(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // O_NONBLOCK was wanted only for the opening; the caller gets a descriptor without it.
  int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file.release();
}

namespace {

Status sync_dir_fd(int fd) {
  // Some file systems cannot sync a folder; the rename itself has happened.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return AppError::io(errno);
  return {};
}

}  // namespace

// Makes changes to the folder's entries, such as a rename or a new file, last through a power
// loss; syncing the file alone does not cover its name.
Status sync_dir(const fs::path& dir) {
  OwnedFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return AppError::io(errno);
  return sync_dir_fd(fd.get());
}

namespace {

Status sync_fd(int fd) {
  if (::fsync(fd) != 0) return AppError::io(errno);
  return {};
}

// Closes and forgets the descriptor, so the destructor does not close it again.
Status close_fd(int& fd) {
  // Forgotten even when close fails: Linux frees the number anyway, and a second close could hit a
  // file that another thread has just opened under it.
  int closing = fd;
  fd = -1;
  if (::close(closing) != 0) return AppError::io(errno);
  return {};
}

}  // namespace

// O_EXCL makes a taken name fail with EEXIST, even if it is a dangling link, so a NewFile never
// writes into something that was there before. The umask still reduces the 0644.
Result<NewFile> NewFile::create(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return AppError::io(errno);
  return NewFile(fd);
}

NewFile::~NewFile() {
  if (fd_ >= 0) ::close(fd_);
}

// write may take only part of the data; the loop drops what was taken and goes on. After 4096 of
// 10000 bytes, the next call offers the remaining 5904. On failure the part already written stays
// in the file.
Status NewFile::write_all(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::io(errno);
    }
    if (n == 0) return AppError::io_text("failed to write whole buffer");
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Offset 0 with length 0 covers the whole file. This only starts the writing, without waiting and
// without the file's metadata, so sync() is still needed for the data to last; its result is
// therefore not looked at.
void NewFile::start_writeback() { ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }

Status NewFile::sync() { return sync_fd(fd_); }

// Reports an error that the destructor would swallow. Afterwards fd_ is -1 and the object can no
// longer be written or synced.
Status NewFile::close() { return close_fd(fd_); }

// Without O_CREAT a missing file is an error, and links are followed, unlike in NewFile::create.
Result<ExistingFile> ExistingFile::open_read_write(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return AppError::io(errno);
  return ExistingFile(fd);
}

Result<ExistingFile> ExistingFile::open_read(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return AppError::io(errno);
  return ExistingFile(fd);
}

ExistingFile::~ExistingFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Reads on from the current position, so calls in a row return consecutive pieces. Reaching the
// end early is an error, and the bytes read so far are lost to the caller.
Result<std::string> ExistingFile::read_exact(size_t size) {
  std::string out(size, '\0');
  size_t filled = 0;
  while (filled < size) {
    ssize_t n = ::read(fd_, out.data() + filled, size - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::io(errno);
    }
    if (n == 0) return AppError::io_text("failed to fill whole buffer");
    filled += static_cast<size_t>(n);
  }
  return out;
}

// May return fewer bytes than asked for; 0 means the end of the file, or a size of 0. Only an
// interrupted call is repeated.
Result<size_t> ExistingFile::read_some(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return AppError::io(errno);
  }
}

// Gives the file the permissions that a plain creation with 0666 would have had.
Status ExistingFile::use_default_mode() {
  // The umask is read where the kernel reports it: setting it to learn it would change it for
  // the other threads meanwhile.
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  // A umask of 022 gives 0644 and one of 077 gives 0600. If the status file cannot be read or has
  // no such line, the 022 set above stands.
  if (::fchmod(fd_, 0666 & ~mask) != 0) return AppError::io(errno);
  return {};
}

Status ExistingFile::sync() { return sync_fd(fd_); }

Status ExistingFile::close() { return close_fd(fd_); }

namespace {

// More than any file the program reads whole (a backup is at most 512 MiB): a file that keeps
// growing while it is read is refused rather than read until memory runs out.
constexpr size_t kWholeFileReadLimit = size_t{1} << 30;

// Opens a file for reading whole: only a regular file (links followed). O_NONBLOCK, so that a
// pipe put in its place is refused at once instead of waiting for a writer (the flag means
// nothing for a regular file); a device, a pipe or a socket fails with ENOTSUP, a folder with
// EISDIR. Returns the descriptor, or -1 with errno set.
int open_regular(int dir, const char* name, int flags = 0) {
  int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // After a failed fstat the zeroed st_mode is still 0, so errno holds the reason; otherwise the
    // mode decides. The value is put aside because close may overwrite errno.
    int err = st.st_mode == 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Reads what is left of an open file into `out`; returns 0 or the error number (EFBIG past
// kWholeFileReadLimit).
int read_to_end(int fd, std::string& out, std::optional<size_t> size_hint = std::nullopt) {
  // A buffer of the file's size plus one byte reads it in one go and sees the end without
  // regrowing; a fixed slack per file would make every small read a large allocation. A file
  // that grew since its size was seen is still read whole.
  if (!size_hint) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size_hint = static_cast<size_t>(st.st_size);
  }
  // A size of 0 is treated as unknown, since files in /proc report it while having content. For a
  // file of 100 bytes the buffer has 101: the first read fills 100 and the second, offered one
  // byte, returns 0 and ends the loop.
  out.resize(size_hint && *size_hint > 0 ? *size_hint + 1 : 65536);
  size_t used = 0;
  for (;;) {
    // A full buffer does not prove that the end was reached, so it is doubled. Growth stops at one
    // byte past the limit: filling that byte shows that the file is too large.
    if (used == out.size()) {
      if (used > kWholeFileReadLimit) return EFBIG;
      out.resize(std::min(out.size() * 2, kWholeFileReadLimit + 1));
    }
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  // Cuts off the unused tail. On the error returns above, `out` keeps its padded size and must not
  // be used.
  out.resize(used);
  return 0;
}

// A link counts as neither file nor folder, whatever it points to, because it is not followed.
bool is_plain(int dir, const char* name, bool folder) {
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

}  // namespace

Result<std::string> read_whole_file(const fs::path& path) {
  int fd = open_regular(AT_FDCWD, path.c_str());
  if (fd < 0) return AppError::io(errno);
  std::string out;
  int err = read_to_end(fd, out);
  ::close(fd);
  if (err != 0) return AppError::io(err);
  return out;
}

// Tells "too large" apart from failure: an empty optional means the file exceeds the limit, and
// `size` then holds its real size. With a limit of 10, a file of 10 bytes is read and one of 11 is
// not. On an error `size` is left untouched.
Result<std::optional<std::string>> read_whole_file_up_to(const fs::path& path,
                                                         unsigned long long limit,
                                                         unsigned long long& size) {
  // O_NONBLOCK: opening a pipe must not wait for a writer before the type check refuses it.
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return AppError::io(errno);
  if (!S_ISREG(st.st_mode)) return AppError::io(S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP);
  size = static_cast<unsigned long long>(st.st_size);
  if (size > limit) return std::optional<std::string>();
  std::string out;
  if (int err = read_to_end(fd.get(), out, static_cast<size_t>(size))) return AppError::io(err);
  return std::optional<std::string>(std::move(out));
}

// True only if the folder itself is no link and holds real folders "assets" and "versions", a
// regular ".note.json" and a regular file of the given name. Every other case, including a read
// error, gives false without a reason, and `text` may then hold partial data.
bool read_plain_note(const fs::path& folder, const std::string& markdown_name, std::string& text) {
  // Everything is opened relative to the folder, so the long path is looked up once.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  bool plain = is_plain(dir, "assets", true) && is_plain(dir, "versions", true) &&
               is_plain(dir, ".note.json", false);
  // O_NOFOLLOW is added here because open_regular on its own follows links. The file's descriptor
  // does not depend on the folder's, which can be closed at once.
  int fd = plain ? open_regular(dir, markdown_name.c_str(), O_NOFOLLOW) : -1;
  ::close(dir);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            read_to_end(fd, text, static_cast<size_t>(st.st_size)) == 0;
  ::close(fd);
  return ok;
}

// Flushes the whole file system that holds the path, not just that file, so one call can stand in
// for syncing many files one by one.
Status sync_filesystem(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return AppError::io(errno);
  int rc = ::syncfs(fd);
  // Kept before close, which may overwrite it.
  int err = errno;
  ::close(fd);
  if (rc != 0) return AppError::io(err);
  return {};
}

// glibc adjusts these thresholds by itself until one is set; from here on they stay fixed until a
// later mallopt, such as in return_large_freed_blocks.
void keep_freed_memory_for_reuse() {
  // Blocks up to 32 MB come from the heap and 64 MB of free heap is kept; larger blocks (a
  // backup file) are still mapped and returned on release.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// Blocks of 1 MiB or more are mapped on their own and go back to the system when freed, and free
// heap beyond 2 MiB at the top is trimmed. Settings made through the environment take precedence,
// so nothing is changed if one is present.
void return_large_freed_blocks() {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (std::getenv("MALLOC_MMAP_THRESHOLD_") || std::getenv("MALLOC_TRIM_THRESHOLD_") ||
      (tunables && std::strstr(tunables, "glibc.malloc.")))
    return;
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 2 << 20);
}

// Rounds the start up and the end down. With pages of 0x1000, data at 0x1100 and a size of 0x3000,
// the range becomes 0x2000 to 0x4000. The memory must be an unmodified file mapping: on private
// anonymous memory the same call would discard the contents.
void release_mapped_file_pages(const void* data, size_t size) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  // A range that covers no whole page ends at or before its start, and the test below then skips
  // the call.
  const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  // Whole pages only, so the neighbours' bytes at the edges stay mapped; the pages are never
  // written, so nothing is lost and a reader meanwhile only faults them in again.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// getrandom may deliver fewer bytes than asked for, so the loop moves on by what arrived. It
// returns only with the whole buffer filled.
void fill_random(void* buffer, size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t n = ::getrandom(out, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("getrandom");
      std::abort();  // no secure randomness: nothing sensible can go on
    }
    out += n;
    size -= static_cast<size_t>(n);
  }
}

namespace {

// Lists the folder the descriptor holds; takes the descriptor over.
Status list_fd(int fd, const std::function<void(std::string_view, EntryKind)>& visit) {
  // From here on the DIR owns the descriptor and closedir closes it; only when fdopendir fails is
  // it still ours to close.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int err = errno;
    ::close(fd);
    return AppError::io(err);
  }
  while (const struct dirent* e = ::readdir(dir)) {
    // Points into the directory entry, which the next readdir may overwrite, so a visitor that
    // keeps the name must copy it.
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {  // some file systems leave the kind to a look-up
      struct stat st {};
      // An item that cannot be looked up, for instance because it has just been deleted, is left
      // out and the listing goes on.
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISREG(st.st_mode)   ? DT_REG
             : S_ISDIR(st.st_mode) ? DT_DIR
             : S_ISLNK(st.st_mode) ? DT_LNK
                                   : DT_FIFO;
    }
    visit(name, type == DT_REG   ? EntryKind::File
                : type == DT_DIR ? EntryKind::Folder
                : type == DT_LNK ? EntryKind::Link
                                 : EntryKind::Other);
  }
  ::closedir(dir);
  return {};
}

ItemInfo item_info(const struct stat& st) {
  ItemInfo out;
  out.kind = S_ISREG(st.st_mode)   ? EntryKind::File
             : S_ISDIR(st.st_mode) ? EntryKind::Folder
             : S_ISLNK(st.st_mode) ? EntryKind::Link
                                   : EntryKind::Other;
  // Inode numbers are unique only within one device, so both are needed to tell whether two paths
  // mean the same file.
  out.id = FileId{static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino)};
  out.size = static_cast<unsigned long long>(st.st_size);
  out.modified = FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  out.changed = FileTime{st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  return out;
}

// A name inside a folder as a C string; one with a "/" or a NUL would name something else.
std::optional<std::string> entry_name(std::string_view name) {
  // The explicit length of 2 makes the NUL part of the set; built from the literal alone, the view
  // would end before it.
  if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return std::nullopt;
  return std::string(name);
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

namespace {

// Starts true so that the first call draws, and is set again in a forked child.
std::atomic<bool> g_draw_again{true};
// Guards the random part and the counter inside unique_name_part.
std::mutex g_unique_mutex;

}  // namespace

// Builds names such as 24 hex digits, "-" and 0, then the same digits with 1 and so on. The digits
// set this process apart from others, and the counter sets its own calls apart.
// is_unique_name_part recognises the form, so both must change together.
std::string unique_name_part() {
  static std::string random_part;
  static unsigned long long count = 0;
  static std::once_flag registered;
  // A forked child inherits the digits and the counter and would repeat its parent's names; the
  // handler makes it draw new digits on its next call.
  std::call_once(registered,
                 [] { ::pthread_atfork(nullptr, nullptr, [] { g_draw_again = true; }); });
  std::lock_guard<std::mutex> lock(g_unique_mutex);
  if (g_draw_again.exchange(false)) {
    unsigned char bytes[12];
    fill_random(bytes, sizeof bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    random_part.clear();
    for (unsigned char b : bytes) {
      // High half first: the byte 0xa7 becomes "a7", so 12 bytes give 24 digits.
      random_part += kHex[b >> 4];
      random_part += kHex[b & 15];
    }
  }
  return random_part + "-" + std::to_string(count++);
}

// Tests the form only, not whether this process made the name. The shortest match has 26
// characters: 24 lower-case hex digits, the dash and one decimal digit.
bool is_unique_name_part(std::string_view text) {
  constexpr size_t kRandomDigits = 24;
  if (text.size() < kRandomDigits + 2 || text[kRandomDigits] != '-') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool ok = i < kRandomDigits ? (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')
                                : i == kRandomDigits || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// The folder itself must not be a link, whereas Folder::open follows one.
Status list_folder(const fs::path& folder,
                   const std::function<void(std::string_view, EntryKind)>& visit) {
  int fd = ::open(folder.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd < 0) return AppError::io(errno);
  return list_fd(fd, visit);
}

Result<Folder> Folder::open(const fs::path& path) {
  int fd = ::open(path.c_str(), kFolderFlags);
  if (fd < 0) return AppError::io(errno);
  return Folder(fd);
}

// `error` is set only on failure. A link anywhere in `relative` is refused, but the root itself
// may be reached through one.
std::optional<Folder> Folder::open_beneath(const fs::path& root, std::string_view relative,
                                           int& error) {
  OwnedFd base(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // `base` stays open until the function returns, so errno is read before its close can change it.
  int fd = base.get() < 0
               ? -1
               : open_beneath_fd(base.get(), relative, kFolderFlags, BeneathLookup::Best);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  return Folder(fd);
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

Folder& Folder::operator=(Folder&& other) noexcept {
  // Without this test, assigning an object to itself would close its own descriptor and then keep
  // the dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// A link in place of the child is refused. A name with a slash or NUL fails with EINVAL, so one
// call goes down one level at most.
std::optional<Folder> Folder::open_child(std::string_view name, int& error) const {
  auto entry = entry_name(name);
  int fd = entry ? ::openat(fd_, entry->c_str(), kFolderFlags | O_NOFOLLOW) : (errno = EINVAL, -1);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  return Folder(fd);
}

std::optional<ItemInfo> Folder::info() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return item_info(st);
}

// With `follow` a link is reported as what it points to, and a dangling one gives nothing; without
// it the link itself is described. A malformed name and a missing entry both give an empty
// optional.
std::optional<ItemInfo> Folder::info(std::string_view name, bool follow) const {
  auto entry = entry_name(name);
  struct stat st {};
  if (!entry || ::fstatat(fd_, entry->c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  return item_info(st);
}

Status Folder::create_folder(std::string_view name) const {
  auto entry = entry_name(name);
  if (!entry) return AppError::io(EINVAL);
  if (::mkdirat(fd_, entry->c_str(), 0755) != 0) return AppError::io(errno);
  return {};
}

// Follows a link and reads only regular files. The hint spares an fstat and may be out of date:
// the buffer grows if the file is longer and is cut if it is shorter.
Result<std::string> Folder::read_file(std::string_view name,
                                      std::optional<size_t> size_hint) const {
  auto entry = entry_name(name);
  if (!entry) return AppError::io(EINVAL);
  OwnedFd fd(open_regular(fd_, entry->c_str()));
  if (fd.get() < 0) return AppError::io(errno);
  std::string out;
  if (int err = read_to_end(fd.get(), out, size_hint)) return AppError::io(err);
  return out;
}

// The same rules as in NewFile::create, but relative to the open folder; the returned NewFile owns
// its own descriptor and may outlive this Folder.
Result<NewFile> Folder::create_file(std::string_view name) const {
  auto entry = entry_name(name);
  if (!entry) return AppError::io(EINVAL);
  int fd =
      ::openat(fd_, entry->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return AppError::io(errno);
  return NewFile(fd);
}

Status Folder::rename(std::string_view from, std::string_view to, bool replace) const {
  auto a = entry_name(from), b = entry_name(to);
  if (!a || !b) return AppError::io(EINVAL);
  if (rename_at(fd_, a->c_str(), fd_, b->c_str(), replace) != 0) return AppError::io(errno);
  return {};
}

// Swaps two existing entries in one step, so neither name is missing at any moment. False means
// the swap is not supported here and nothing was changed, which leaves the caller free to try
// another way; other failures are errors.
Result<bool> Folder::exchange(std::string_view a, std::string_view b) const {
  auto first = entry_name(a), second = entry_name(b);
  if (!first || !second) return AppError::io(EINVAL);
  if (::renameat2(fd_, first->c_str(), fd_, second->c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;
  return AppError::io(errno);
}

// Removes a link itself, not its target, and fails on a folder because no AT_REMOVEDIR is given.
bool Folder::remove_file(std::string_view name) const {
  auto entry = entry_name(name);
  return entry && ::unlinkat(fd_, entry->c_str(), 0) == 0;
}

Status Folder::sync() const { return sync_dir_fd(fd_); }

Status Folder::list(const std::function<void(std::string_view, EntryKind)>& visit) const {
  // The listing takes its own descriptor: closing it must not close the folder's.
  int fd = ::openat(fd_, ".", kFolderFlags);
  if (fd < 0) return AppError::io(errno);
  return list_fd(fd, visit);
}

// Sets the file's times to now and reads back the change time the file system recorded. The result
// therefore comes from the same clock as other change times there, which may differ from the
// program's own on a network drive.
std::optional<FileTime> touch_change_time(int descriptor) {
  struct stat st {};
  if (::futimens(descriptor, nullptr) != 0 || ::fstat(descriptor, &st) != 0) return std::nullopt;
  return FileTime{st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// Strictly earlier only: for a moment of 100 s and 500 ns, a change time of 100 s and 499 ns is
// removed and one of exactly 500 ns is kept. The change time is used because, unlike the
// modification time, a program cannot set it to a chosen value.
bool remove_file_changed_before(const fs::path& file, FileTime moment) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const bool before = st.st_ctim.tv_sec < moment.seconds ||
                      (st.st_ctim.tv_sec == moment.seconds && st.st_ctim.tv_nsec < moment.nanos);
  if (!before) return false;
  return ::unlink(file.c_str()) == 0;
}

std::optional<FileTime> birth_time(const fs::path& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0) return std::nullopt;
  // statx succeeds even where the file system records no birth time; only the returned mask tells
  // whether the field was filled.
  if (!(sx.stx_mask & STATX_BTIME)) return std::nullopt;
  return FileTime{sx.stx_btime.tv_sec, static_cast<long>(sx.stx_btime.tv_nsec)};
}

std::optional<FileTime> modified_time(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Follows links, so a link and its target give the same id. An id can be used again after its file
// is deleted.
std::optional<FileId> file_id(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino)};
}

std::optional<ItemInfo> item_info(const fs::path& path, bool follow) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
  return item_info(st);
}

namespace {

// IN_ONLYDIR is not an event but a condition: adding a watch on anything other than a folder then
// fails.
constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                    IN_ONLYDIR;

}  // namespace

// If inotify is not available fd_ stays -1; add then returns nothing, and the other methods do
// nothing.
FolderWatcher::FolderWatcher() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatcher::~FolderWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

// Watches this folder only, not the ones below it. Adding a folder that is already watched returns
// the same number again, so one remove ends both.
std::optional<int> FolderWatcher::add(const fs::path& folder) {
  if (fd_ < 0) return std::nullopt;
  int watch = ::inotify_add_watch(fd_, folder.c_str(), kWatchedEvents);
  if (watch < 0) return std::nullopt;
  return watch;
}

void FolderWatcher::remove(int watch) {
  if (fd_ < 0) return;
  ::inotify_rm_watch(fd_, watch);  // fails harmlessly when the system already dropped it
}

// Empties the queue without waiting and appends to `out`, which is not cleared. False means the
// queue overflowed and events were lost, so the changes listed are not the whole story.
bool FolderWatcher::take_changes(std::vector<Change>& out) {
  if (fd_ < 0) return true;
  alignas(struct inotify_event) char buffer[64 * 1024];
  bool complete = true;
  for (;;) {
    ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;  // EAGAIN: nothing more queued
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      // Records vary in length: `len` covers the name with its padding and is 0 when the event is
      // about the watched folder itself. Moving on before the checks lets `continue` skip a record
      // without reading it again.
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        complete = false;
        continue;
      }
      if (event->wd < 0) continue;
      Change change{event->wd, event->len ? std::string(event->name) : std::string()};
      // True only for a named entry with no other event bits than these: IN_MODIFY counts, while
      // IN_CREATE or IN_MOVED_TO changes the set of names and does not.
      change.content_only =
          !change.name.empty() && !(event->mask & ~(IN_MODIFY | IN_ATTRIB | IN_ISDIR));
      // The watch number is of no more use after these. IN_IGNORED also follows a call to
      // remove(), so such a change can arrive for a watch the program dropped itself. A moved
      // folder is not marked, since its watch lives on.
      change.gone = (event->mask & (IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0;
      out.push_back(std::move(change));
    }
  }
  return complete;
}

// RTLD_NOW resolves every symbol at loading, so an unusable library gives null here rather than
// failing at a later call. RTLD_LOCAL keeps its symbols out of the look-ups of other libraries.
void* load_shared_library(const char* name) { return ::dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* shared_library_symbol(void* library, const char* name) { return ::dlsym(library, name); }

// localtime_r fills the caller's own struct, whereas localtime shares one buffer between threads.
std::tm local_time(std::time_t moment) {
  std::tm out{};
  ::localtime_r(&moment, &out);
  return out;
}

// Success means that the program was started, not that it did its work; its exit status is
// dropped. The program is looked up in PATH and the argument is passed as it is, without a shell,
// so spaces and quotes need no escaping.
Status spawn_detached(const std::string& program, const std::string& argument) {
  // argv needs writable strings, and the parameters are const.
  std::string program_copy = program, argument_copy = argument;
  char* argv[] = {program_copy.data(), argument_copy.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number itself instead of setting errno.
  if (rc != 0) return AppError::io(rc);
  // Someone has to collect the child's exit status, or it remains as a zombie while this process
  // runs. The thread waits for that, so the caller does not.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

Status show_in_file_manager(const fs::path& item) {
  return spawn_detached("xdg-open", item.string());
}

namespace {
// The read end comes first, then the write end; -1 means that termination_signal_fd has not made
// the pipe yet.
int g_signal_pipe[2] = {-1, -1};

// Only calls allowed inside a signal handler are used here; write is one of them. errno is
// restored because the signal may arrive between a failed call and the code that reads its errno.
void on_termination_signal(int) {
  int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
  errno = saved;
}
}  // namespace

// Asks for the real user id, not the effective one.
bool running_as_root() { return getuid() == 0; }

// False only if one of the two settings exists and reads as 0. A missing or unreadable setting
// does not count as a ban, because many kernels lack the first one.
bool user_namespaces_allowed() {
  auto zero = [](const char* setting) {
    std::FILE* file = std::fopen(setting, "re");
    if (!file) return false;  // no such setting here
    int value = -1;
    bool read = std::fscanf(file, "%d", &value) == 1;
    std::fclose(file);
    return read && value == 0;
  };
  return !zero("/proc/sys/kernel/unprivileged_userns_clone") &&
         !zero("/proc/sys/user/max_user_namespaces");
}

// Turns SIGTERM, SIGINT and SIGHUP into bytes on a pipe, so a poll loop can wait for them like for
// any other descriptor. Later calls return the same read end, which stays owned here and must not
// be closed by the caller.
Result<int> termination_signal_fd() {
  if (g_signal_pipe[0] >= 0) return g_signal_pipe[0];
  // The pipe has to exist before the handlers are installed, as they write to it. O_NONBLOCK keeps
  // a handler from hanging on a full pipe; the byte lost then does not matter, since the reader
  // already has some waiting.
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return AppError::io(errno);
  struct sigaction action = {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  // Lets many interrupted system calls resume by themselves instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    if (::sigaction(sig, &action, nullptr) != 0) return AppError::io(errno);
  return g_signal_pipe[0];
}

}  // namespace quorin::platform
