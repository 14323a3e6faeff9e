// Every command that renames more than one thing, killed before each of its renames in turn
// (strace stops the command driver with SIGKILL at the k-th rename call), then the next start:
// the library then holds the change whole or not at all, every listed note reads, and no note's
// "assets" or "versions" is listed as a notebook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>

#include "library/base64.h"
#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::TempHome;
using test::write_file;

// strace is a test package; a sandbox that forbids tracing cannot run these tests.
bool strace_can_kill() { return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

// The library as the next start lists it: every note's path, and every notebook's name.
struct Listed {
  std::set<std::string> notes;
  std::set<std::string> notebook_names;
  size_t trash = 0;
};

void collect(const Json& nodes, Listed& out) {
  for (const Json& node : nodes) {
    out.notebook_names.insert(node["name"].get<std::string>());
    for (const Json& note : node["notes"]) out.notes.insert(note["id"].get<std::string>());
    collect(node["children"], out);
  }
}

// Starts the program again and lists the library; every listed note must read.
Listed after_restart() {
  DriverClient driver;
  Json tree = driver.call("list_notebooks");
  EXPECT_TRUE(tree["ok"].get<bool>()) << tree.dump();
  Listed out;
  collect(tree["value"], out);
  for (const std::string& note : out.notes)
    EXPECT_TRUE(driver.call("read_note", Json{{"path", note}})["ok"].get<bool>()) << note;
  Json trash = driver.call("list_trash");
  out.trash = trash["value"].size();
  EXPECT_EQ(out.notebook_names.count("assets") + out.notebook_names.count("versions"), 0u);
  return out;
}

struct Scenario {
  const char* name;
  std::function<void(const TempHome&)> prepare;
  std::string command;
  std::function<Json(const TempHome&)> args;
  // Given the listing after the restart, whether the change is there whole (true), not at all
  // (false); a half change fails the test inside.
  std::function<bool(const Listed&)> whole_or_none;
};

// strace counts each system call apart: the replacing renames of atomic writes (renameat) and
// the renames that never replace (renameat2) are stepped through one kind at a time.
const char* const kRenameCalls[] = {"rename,renameat", "renameat2"};

// Runs the scenario's command killed at the k-th rename call of one kind, k = 1, 2, … until it
// runs to its answer; returns the number of kills.
int kill_at_each_rename(const Scenario& s, const std::string& calls) {
  for (int k = 1;; ++k) {
    TempHome home;
    s.prepare(home);
    bool answered = false;
    {
      DriverClient driver({"strace", "-f", "-o", "/dev/null", "-e",
                           "inject=" + calls + ":signal=KILL:when=" + std::to_string(k)},
                          {});
      try {
        Json answer = driver.call(s.command, s.args(home));
        EXPECT_TRUE(answer["ok"].get<bool>()) << s.name << " " << answer.dump();
        answered = true;
      } catch (const std::runtime_error&) {
        // killed before its answer
      }
    }
    Listed listed = after_restart();
    bool whole = s.whole_or_none(listed);
    if (answered) {
      EXPECT_TRUE(whole) << s.name << ": the answered change is missing";
      return k - 1;
    }
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << s.name << " killed at " << calls << " call " << k;
      return k;
    }
    if (k > 2000) {
      ADD_FAILURE() << s.name << " never answered";
      return k;
    }
  }
}

void note_at(const fs::path& folder, const std::string& text) {
  write_file(folder / (folder.filename().string() + ".md"), text);
  write_file(folder / ".note.json", "{}");
  fs::create_directories(folder / "assets");
  fs::create_directories(folder / "versions");
  write_file(folder / "versions" / "v-20261201-100000-000.md", "# old\n");
}

void small_library(const TempHome& home) {
  note_at(home.library() / "Work" / "Plan", "# Plan\n\ntext\n");
  write_file(home.library() / "Work" / ".notebook.json", "{}");
  write_file(home.library() / "Work" / ".order.json", R"({"notebooks":[],"notes":["Plan"]})");
  fs::create_directories(home.library() / "Archive");
  write_file(home.library() / "Archive" / ".notebook.json", "{}");
}

// One note whose path is one of the two, exactly once.
bool one_note_in(const Listed& listed, const std::string& before, const std::string& after) {
  EXPECT_EQ(listed.notes.size(), 1u);
  EXPECT_TRUE(listed.notes.count(before) + listed.notes.count(after) == 1)
      << ::testing::PrintToString(listed.notes);
  return listed.notes.count(after) == 1;
}

// Trashed with its record, or still in the library (at worst beside an entry without a payload).
bool in_trash_or_library(const Listed& listed) {
  bool done = listed.notes.empty();
  EXPECT_TRUE(done || listed.notes.count("Work/Plan"));
  EXPECT_TRUE(!done || listed.trash == 1u);
  return done;
}

constexpr int kBackupTrash = 12;
constexpr int kBackupNotes = 5;

std::string backup_document() {
  Json entries = Json::array();
  auto folder = [&](const std::string& path) {
    entries.push_back(Json{{"path", path}, {"data", nullptr}, {"sha256", nullptr}});
  };
  auto file = [&](const std::string& path, const std::string& bytes) {
    entries.push_back(
        Json{{"path", path}, {"data", base64_encode(bytes)}, {"sha256", sha256_hex(bytes)}});
  };
  folder("Notebooks");
  for (int i = 0; i < kBackupNotes; ++i) {
    std::string note = "Notebooks/B/N" + std::to_string(i);
    file(note + "/N" + std::to_string(i) + ".md", "# N" + std::to_string(i) + "\n");
    file(note + "/.note.json", "{}");
  }
  folder("Trash");
  for (int i = 0; i < kBackupTrash; ++i) {
    std::string id =
        "0f8fad5b-d9cb-469f-a165-7086772895" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    file("Trash/" + id + "/meta.json",
         R"({"id":")" + id + R"(","kind":"note","originalPath":"B/T)" + std::to_string(i) +
             R"(","title":"T","trashedAt":"2026-01-01T00:00:00Z"})");
    file("Trash/" + id + "/payload/T.md", "# T\n");
  }
  return to_compact_json(
      Json{{"format", "QuorinNoteEditor"}, {"version", 1}, {"entries", entries}});
}

constexpr int kImportFiles = 12;

TEST(KillAtEachRename, EveryCommandThatRenamesMoreThanOneThingIsWholeOrUndoneAfterTheNextStart) {
  if (!strace_can_kill()) GTEST_SKIP() << "strace cannot inject signals here";
  const Scenario scenarios[] = {
      {"rename_note", small_library, "rename_note",
       [](const TempHome&) {
         return Json{{"path", "Work/Plan"}, {"newTitle", "Plan 2"}};
       },
       [](const Listed& l) { return one_note_in(l, "Work/Plan", "Work/Plan 2"); }},
      {"move_note to a taken name",
       [](const TempHome& home) {
         small_library(home);
         fs::create_directories(home.library() / "Archive" /
                                "Plan");  // a notebook: the note becomes "Plan 2"
       },
       "move_note",
       [](const TempHome&) {
         return Json{{"path", "Work/Plan"}, {"toNotebookPath", "Archive"}};
       },
       [](const Listed& l) { return one_note_in(l, "Work/Plan", "Archive/Plan 2"); }},
      {"rename_notebook", small_library, "rename_notebook",
       [](const TempHome&) {
         return Json{{"path", "Work"}, {"newName", "Job"}};
       },
       [](const Listed& l) { return one_note_in(l, "Work/Plan", "Job/Plan"); }},
      {"move_notebook", small_library, "move_notebook",
       [](const TempHome&) {
         return Json{{"path", "Work"}, {"toParentPath", "Archive"}};
       },
       [](const Listed& l) { return one_note_in(l, "Work/Plan", "Archive/Work/Plan"); }},
      {"create_note", small_library, "create_note",
       [](const TempHome&) {
         return Json{{"notebookPath", "Archive"}, {"title", "New"}};
       },
       [](const Listed& l) {
         EXPECT_TRUE(l.notes.count("Work/Plan"));
         return l.notes.count("Archive/New") == 1;
       }},
      {"copy_note_draft", small_library, "copy_note_draft",
       [](const TempHome&) {
         return Json{{"path", "Work/Plan"}, {"title", "Copy"}, {"content", "# Copy\n"}};
       },
       [](const Listed& l) {
         EXPECT_TRUE(l.notes.count("Work/Plan"));
         return l.notes.count("Work/Copy") == 1;
       }},
      {"move_note_to_trash", small_library, "move_note_to_trash",
       [](const TempHome&) {
         return Json{{"path", "Work/Plan"}};
       },
       in_trash_or_library},
      {"move_notebook_to_trash", small_library, "move_notebook_to_trash",
       [](const TempHome&) {
         return Json{{"path", "Work"}};
       },
       in_trash_or_library},
      {"restore",
       [](const TempHome& home) {
         small_library(home);
         fs::create_directories(home.data() / "Trash");
         write_file(home.base() / "b.jqvbackup", backup_document());
       },
       "transfer_library",
       [](const TempHome& home) {
         return Json{{"operation", "restore"},
                     {"paths", {(home.base() / "b.jqvbackup").string()}},
                     {"targetNotebookPath", nullptr}};
       },
       [](const Listed& l) {
         bool whole = l.notes.size() == 1 + kBackupNotes;
         EXPECT_TRUE(whole || l.notes.size() == 1) << l.notes.size();
         EXPECT_EQ(l.trash, whole ? kBackupTrash : 0u);
         return whole;
       }},
      {"import",
       [](const TempHome& home) {
         small_library(home);
         for (int i = 0; i < kImportFiles; ++i)
           write_file(home.base() / "in" / ("f" + std::to_string(i) + ".md"), "# f\n");
         write_file(home.base() / "in" / "sub" / "Plan.md", "# taken name below\n");
         note_at(home.library() / "Work" / "sub" / "Plan", "# Plan\n");
       },
       "transfer_library",
       [](const TempHome& home) {
         return Json{{"operation", "import"},
                     {"paths", {(home.base() / "in").string()}},
                     {"targetNotebookPath", "Work"}};
       },
       [](const Listed& l) {
         bool whole = l.notes.size() == 2 + kImportFiles + 1;
         EXPECT_TRUE(whole || l.notes.size() == 2) << l.notes.size();
         return whole;
       }},
  };
  for (const Scenario& s : scenarios) {
    int kills = 0;
    for (const char* calls : kRenameCalls) kills += kill_at_each_rename(s, calls);
    EXPECT_GT(kills, 1) << s.name;
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace quorin
