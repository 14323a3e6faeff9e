// Times write_note of a 20 KB note through the command driver next to the floor: a raw atomic
// write in C (a new temporary file, write, fsync, rename, fsync of the folder) in the same
// folder, the two taking turns run by run. Also the first save of a burst (a version snapshot and
// the note) next to two raw atomic writes. Run: build/bench-write_note
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/driver_client.h"
#include "support/median.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace quorin;

namespace {

constexpr int kRuns = 61;
constexpr size_t kNoteBytes = 20000;

std::string note_text(char variant) {
  std::string text = "# 周报\n\n";
  while (text.size() < kNoteBytes)
    text += std::string("本周完成 search 与 restore 的改进，") + variant + " 下周继续。\n";
  return text;
}

void raw_atomic_write(const fs::path& target, const std::string& bytes) {
  fs::path temp = target.parent_path() / ".raw-write.tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
    std::perror("raw write");
    std::exit(1);
  }
  int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0) {
    std::perror("raw folder sync");
    std::exit(1);
  }
}

void expect_ok(const Json& answer, const char* what) {
  if (!answer.value("ok", false)) {
    std::fprintf(stderr, "%s failed: %s\n", what, answer.dump().c_str());
    std::exit(1);
  }
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come
  // As in the driver: each request's 40 KB would otherwise be handed back to the system and
  // taken again, and on this machine each return of memory costs milliseconds of every core's
  // time, which is no part of the back end's save.
  platform::keep_freed_memory_for_reuse();
  test::TempHome home;
  fs::create_directories(home.data() / "Trash");
  fs::path notebook = home.library() / "工作";
  test::DriverClient driver;
  expect_ok(driver.call("create_notebook", {{"preferredName", "工作"}, {"parentPath", nullptr}}),
            "create_notebook");

  // A note holding note_text('a') and no snapshot yet.
  auto create_note = [&](const std::string& title) {
    Json created = driver.call("create_note", {{"notebookPath", "工作"}, {"title", title}});
    expect_ok(created, "create_note");
    std::string path = created["value"].get<std::string>();
    std::string name = path.substr(path.rfind('/') + 1);
    test::write_file(home.library() / path / (name + ".md"), note_text('a'));
    return path;
  };

  // The request lines are made before the timing: the client's JSON is no part of the save.
  auto write_request = [](const std::string& path, const std::string& content,
                          const std::string& expected) {
    return to_compact_json(
        Json{{"command", "write_note"},
             {"args", {{"path", path}, {"content", content}, {"expectedContent", expected}}}});
  };
  auto send = [&](const std::string& line, const char* what) {
    expect_ok(driver.exchange_line(line).back(), what);
  };

  // Saves within a burst: the snapshot window is open, so each save writes the note only.
  std::string path = create_note("周报");
  std::vector<std::string> saves;
  for (char from = 'a', to = 'b'; saves.size() < kRuns + 1;
       from = to, to = to == 'z' ? 'b' : static_cast<char>(to + 1))
    saves.push_back(write_request(path, note_text(to), note_text(from)));
  size_t next_save = 0;
  auto save = [&] { send(saves.at(next_save++), "write_note"); };
  fs::path raw_target = notebook / "周报" / "raw.md";
  const std::string raw_bytes = note_text('r');
  auto raw = [&] { raw_atomic_write(raw_target, raw_bytes); };
  std::vector<double> ms = bench::interleaved_medians_ms(kRuns, {save, raw});

  // The first save of a burst: each run saves a fresh note once, which snapshots its old text.
  std::vector<std::string> first_saves;
  for (int i = 0; i < kRuns + 1; ++i)
    first_saves.push_back(
        write_request(create_note("新笔记 " + std::to_string(i)), note_text('x'), note_text('a')));
  size_t fresh = 0;
  auto first_save = [&] { send(first_saves.at(fresh++), "first save"); };
  auto two_raw = [&] {
    raw_atomic_write(raw_target, raw_bytes);
    raw_atomic_write(notebook / "周报" / "versions" / "raw.md", raw_bytes);
  };
  std::vector<double> burst = bench::interleaved_medians_ms(kRuns, {first_save, two_raw});

  std::printf(
      "write_note of a %zu KB note through the command driver, medians of %d runs taking turns\n",
      kNoteBytes / 1000, kRuns);
  std::printf("save in a burst:       %8.3f ms   raw atomic write %8.3f ms   ratio %.2f\n", ms[0],
              ms[1], ms[0] / ms[1]);
  std::printf("first save of a burst: %8.3f ms   two raw writes   %8.3f ms   ratio %.2f\n",
              burst[0], burst[1], burst[0] / burst[1]);
  return 0;
}
