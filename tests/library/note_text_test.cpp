// Reading and saving note text through the command driver: the conflict rule and the snapshots.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "library/note_text.h"
#include "support/driver_client.h"
#include "support/library_fixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::error_of;
using test::folder_names;
using test::read_file;
using test::write_file;
using Names = std::vector<std::string>;

constexpr const char* kConflict = "CONFLICT: 笔记已被其他窗口或软件修改，原文件未覆盖";

struct NoteFixture : test::NoteHome {
  DriverClient driver;

  explicit NoteFixture(const std::string& text = "first text") : NoteHome("NB/Note", text) {}

  Json write(const std::string& content, const std::string& expected) {
    return driver.call(
        "write_note",
        Json{{"path", "NB/Note"}, {"content", content}, {"expectedContent", expected}});
  }
  void save(const std::string& from, const std::string& to) {
    Json answer = write(to, from);
    ASSERT_EQ(answer, (Json{{"ok", true}, {"value", nullptr}})) << answer.dump();
  }
  Names snapshots() { return folder_names(versions); }
  // Forty snapshots named from the pattern (a printf pattern taking 0 to 39), written an hour ago.
  void add_forty_old_snapshots(const char* pattern, const std::string& text) {
    auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (int i = 0; i < 40; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, pattern, i);
      write_file(versions / name, text);
      fs::last_write_time(versions / name, old_time);
    }
  }
  // Moves the last-write time of the newest snapshot back by the given age.
  void age_newest(std::chrono::seconds age) {
    fs::last_write_time(versions / snapshots().back(), fs::file_time_type::clock::now() - age);
  }
};

TEST(NoteText, ReadNoteReturnsTheTextAndCompletesTheNoteFolder) {
  NoteFixture note("# 标题\r\n正文\n");
  Json answer = note.driver.call("read_note", Json{{"path", "NB/Note"}});
  EXPECT_EQ(answer, (Json{{"ok", true}, {"value", "# 标题\r\n正文\n"}}));
  EXPECT_EQ(folder_names(note.folder), (Names{".note.json", "Note.md", "assets", "versions"}));
  EXPECT_FALSE(fs::exists(note.home.data() / "Trash"));  // no library check

  EXPECT_EQ(error_of(note.driver.call("read_note", Json{{"path", "NB"}})),
            "笔记不存在或已移到回收站");
  EXPECT_EQ(error_of(note.driver.call("read_note", Json{{"path", "NB/../x"}})),
            "无效的笔记库相对路径");
  write_file(note.markdown, "bad \xff bytes");
  EXPECT_EQ(error_of(note.driver.call("read_note", Json{{"path", "NB/Note"}})),
            "文件不是有效的 UTF-8 文本");
  EXPECT_EQ(error_of(note.write("new", "bad \xff bytes")), "文件不是有效的 UTF-8 文本");
  EXPECT_EQ(read_file(note.markdown), "bad \xff bytes");
}

// Another program appends a line every millisecond while the page saves on and on: a save either
// lands on the text it read or answers with the conflict, so the appended lines and every
// acknowledged save are in the file at the end. Only a line written through the old file after
// the save compared it (the writer opened it just before the swap) can still go: a handful of
// a thousand on a busy machine, where a save that did not compare lost one line in four.
TEST(NoteText, ASaveNeverOverwritesWhatAnotherProgramWroteAfterItWasRead) {
  NoteFixture note("start\n");
  std::atomic<bool> stop{false};
  std::atomic<int> appended{0};
  std::thread appender([&] {
    for (int i = 0; !stop; ++i) {
      int fd = ::open(note.markdown.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd >= 0) {
        std::string line = "appended " + std::to_string(i) + "\n";
        if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
          appended = i + 1;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::string> acknowledged;
  int conflicts = 0;
  for (int k = 0; k < 300; ++k) {
    std::string text = note.driver.call("read_note", Json{{"path", "NB/Note"}})["value"];
    std::string line = "saved " + std::to_string(k) + "\n";
    Json answer = note.write(text + line, text);
    if (answer["ok"].get<bool>())
      acknowledged.push_back(line);
    else if (error_of(answer) == kConflict)
      ++conflicts;
    else
      ADD_FAILURE() << answer.dump();
  }
  stop = true;
  appender.join();
  const std::string final_text = read_file(note.markdown);
  int lost = 0;
  for (int i = 0; i < appended; ++i)
    lost += final_text.find("appended " + std::to_string(i) + "\n") == std::string::npos;
  EXPECT_LE(lost, appended / 50) << lost << " of " << appended << " appended lines were lost";
  for (const std::string& line : acknowledged)
    EXPECT_NE(final_text.find(line), std::string::npos) << line;
  EXPECT_GT(acknowledged.size(), 0u);
  std::printf("%zu saves acknowledged, %d conflicts, %d of %d appended lines lost\n",
              acknowledged.size(), conflicts, lost, appended.load());
}

TEST(NoteText, EqualContentWritesNothingEvenWhenTheExpectationIsStale) {
  NoteFixture note("same");
  auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(3);
  fs::last_write_time(note.markdown, old_time);
  note.save("stale text", "same");
  EXPECT_EQ(fs::last_write_time(note.markdown), old_time);
  EXPECT_TRUE(note.snapshots().empty());
}

TEST(NoteText, AnyDifferenceFromTheExpectedTextIsAConflict) {
  NoteFixture note("a\r\nb");
  EXPECT_EQ(error_of(note.write("new", "a\nb")), kConflict);
  EXPECT_EQ(error_of(note.write("new", "a\r\nb ")), kConflict);
  EXPECT_EQ(read_file(note.markdown), "a\r\nb");
  EXPECT_TRUE(note.snapshots().empty());
}

TEST(NoteText, WhiteSpaceAtTheEndsMakesNoSnapshot) {
  NoteFixture note("text");
  note.save("text", "\n  text\n\n\u3000\u00a0");
  EXPECT_EQ(read_file(note.markdown), "\n  text\n\n\u3000\u00a0");
  EXPECT_TRUE(note.snapshots().empty());
}

TEST(NoteText, ARealChangeKeepsThePreviousTextAsASnapshot) {
  NoteFixture note("A");
  note.save("A", "B");
  EXPECT_EQ(read_file(note.markdown), "B");
  Names names = note.snapshots();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(v-\d{8}-\d{6}-\d{3}\.md)"))) << names[0];
  EXPECT_EQ(read_file(note.versions / names[0]), "A");
}

TEST(NoteText, SavesInsideTheWindowKeepTheTextFromBeforeTheBurst) {
  NoteFixture note("A");
  note.save("A", "B");
  const std::string first = note.snapshots().back();

  note.age_newest(std::chrono::seconds(89));
  note.save("B", "C");
  EXPECT_EQ(note.snapshots(), (Names{first}));
  EXPECT_EQ(read_file(note.versions / first), "A");

  note.age_newest(std::chrono::seconds(90));
  note.save("C", "D");
  Names names = note.snapshots();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], first);
  EXPECT_EQ(read_file(note.versions / names[0]), "A");
  EXPECT_EQ(read_file(note.versions / names[1]), "C");
  EXPECT_EQ(read_file(note.markdown), "D");
}

TEST(NoteText, ANewestSnapshotFromTheFutureDoesNotAbsorbTheSave) {
  NoteFixture note("A");
  write_file(note.versions / "v-29991231-235959-999.md", "future");
  fs::last_write_time(note.versions / "v-29991231-235959-999.md",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));
  note.save("A", "B");
  EXPECT_EQ(note.snapshots().size(), 2u);
}

// The driver keeps what it listed of "versions" while the folder shows no change; a snapshot
// another program adds must still count. The pauses let the listing be kept (a listing taken
// within the clock step after the folder changed is not).
TEST(NoteText, ASnapshotAddedByHandBetweenSavesCounts) {
  NoteFixture note("A");
  note.save("A", "B");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  note.save("B", "C");
  note.save("C", "D");
  ASSERT_EQ(note.snapshots().size(), 1u);  // inside the window: the listing was used again

  // Newest by name and outside the window: the next save must keep its text beside it.
  const std::string added = "v-29990101-000000-000.md";
  write_file(note.versions / added, "by hand");
  fs::last_write_time(note.versions / added,
                      fs::file_time_type::clock::now() - std::chrono::hours(2));
  note.save("D", "E");
  Names names = note.snapshots();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(read_file(note.versions / added), "by hand");
  names.erase(std::remove(names.begin(), names.end(), added), names.end());
  EXPECT_EQ(read_file(note.versions / names.back()), "D");
}

TEST(NoteText, TheFortyFirstSnapshotPrunesTheOldest) {
  NoteFixture note("A");
  note.add_forty_old_snapshots("v-20200101-0000%02d-000.md", "old");
  write_file(note.versions / "notes.txt", "not a snapshot");
  note.save("A", "B");
  Names names = note.snapshots();
  ASSERT_EQ(names.size(), 41u);  // 40 snapshots and the text file
  EXPECT_EQ(names[0], "notes.txt");
  EXPECT_EQ(names[1], "v-20200101-000001-000.md");
  EXPECT_EQ(read_file(note.versions / names.back()), "A");
}

// Forty snapshots named later than the clock now reads (made further east, or before the clock
// was set back): the new snapshot's name sorts first, and the pruning must still keep it.
TEST(NoteText, PruningNeverDeletesTheSnapshotJustWritten) {
  NoteFixture note("A");
  note.add_forty_old_snapshots("v-29990101-0000%02d-000.md", "later");
  note.save("A", "B");
  Names names = note.snapshots();
  ASSERT_EQ(names.size(), 40u);
  EXPECT_EQ(read_file(note.versions / names[0]), "A");
  EXPECT_EQ(names[1], "v-29990101-000001-000.md");
}

// A save killed at any moment loses nothing: the note holds one whole text, and the text it
// replaced is a whole snapshot by the time the note shows the new one.
TEST(NoteText, AKilledSaveAlwaysLeavesTheReplacedTextBehind) {
  auto text = [](int i) {
    return "save " + std::to_string(i) + "\n" +
           std::string(256 << 10, static_cast<char>('a' + i % 26));
  };
  auto index_of = [](const std::string& t) { return std::stoi(t.substr(5, t.find('\n') - 5)); };
  const test::NoteHome note("NB/Note", text(0));
  for (int round = 0; round < 12; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = index_of(read_file(note.markdown)) + 1;; ++i)
        if (!save_note_with_snapshot("NB/Note", text(i), SnapshotPolicy::Always).ok()) _exit(3);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15 + round * 5));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving failed on its own";

    std::string now_text = read_file(note.markdown);
    int now = index_of(now_text);
    ASSERT_EQ(now_text, text(now)) << "torn note";
    bool kept = now == 0;
    for (const std::string& name : folder_names(note.versions)) {
      if (!is_snapshot_name(name)) continue;
      std::string snapshot = read_file(note.versions / name);
      ASSERT_EQ(snapshot, text(index_of(snapshot))) << "torn snapshot " << name;
      kept = kept || index_of(snapshot) == now - 1;
    }
    ASSERT_TRUE(kept) << "the text before save " << now << " is nowhere";
  }
}

}  // namespace
}  // namespace quorin
