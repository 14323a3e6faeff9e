// Letting go of a read-only file mapping's pages: they leave the process, their bytes do not
// change.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

// The resident size in KiB of the mapping that starts at `start`, from the process's own map.
long resident_kib(const void* start) {
  std::ifstream smaps("/proc/self/smaps");
  std::ostringstream head;
  head << std::hex << reinterpret_cast<uintptr_t>(start) << '-';
  bool in_mapping = false;
  for (std::string line; std::getline(smaps, line);) {
    char* end = nullptr;
    std::strtoull(line.c_str(), &end, 16);
    if (*end == '-')  // a mapping's first line: "start-end perms …"
      in_mapping = line.rfind(head.str(), 0) == 0;
    else if (in_mapping && line.rfind("Rss:", 0) == 0)
      return std::stol(line.substr(4));
  }
  return -1;
}

TEST(ReleaseMappedFilePages, PagesLeaveTheProcessAndReadBackUnchanged) {
  test::TempHome home;
  const auto file = home.base() / "blob";
  const size_t page = size_t(::sysconf(_SC_PAGESIZE)), size = 64 * page;
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 % 251);
  test::write_file(file, bytes);

  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto* mapped = static_cast<const char*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
  ::close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_EQ(std::string(mapped, size), bytes);  // every page read in
  ASSERT_EQ(resident_kib(mapped), long(size / 1024));

  // A range that starts and ends inside pages: only the whole pages between go, not the edges.
  platform::release_mapped_file_pages(mapped + 100, size - 200);
  EXPECT_EQ(resident_kib(mapped), long(2 * page / 1024));
  EXPECT_EQ(std::string(mapped, size), bytes);
  EXPECT_EQ(resident_kib(mapped), long(size / 1024));

  platform::release_mapped_file_pages(mapped + 1, page - 2);  // no whole page: nothing goes
  EXPECT_EQ(resident_kib(mapped), long(size / 1024));
  ::munmap(const_cast<char*>(mapped), size);
}

}  // namespace
}  // namespace quorin
