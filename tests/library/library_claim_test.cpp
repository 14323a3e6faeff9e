// One library, one process: a second command driver on the same data folder is refused, and the
// first one to hold the library removes what killed runs left behind.
#include "library/library_claim.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "support/driver_client.h"
#include "support/library_fixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::error_of;
using test::folder_names;
using test::read_file;
using test::TempHome;
using test::write_file;
using List = std::vector<std::string>;

// Lower-case and in the usual 8-4-4-4-12 form, so names built from it pass as real leftovers. The
// same value also names a folder in the trash below.
const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
// The temporary file names of a write, as this version makes them and as earlier ones did.
const List kWriteTemps = {".jqv-write-0123456789abcdef01234567-0",
                          ".jqv-write-fedcba9876543210fedcba98-4711", ".jqv-write-" + kUuid};

// The inner block destroys both drivers before the third one starts, so its success shows that the
// hold on the library ends with its holder.
TEST(LibraryClaim, ASecondProcessOnTheSameLibraryIsRefusedUntilTheFirstEnds) {
  TempHome home;
  {
    DriverClient first;
    EXPECT_EQ(first.call("library_root_path")["ok"], true);
    EXPECT_FALSE(fs::exists(home.data())) << "the library's path alone creates nothing";
    // The first command here that needs the library, so from this point the first driver holds it.
    // It has to come before any library command of the second driver, which would otherwise take
    // the hold itself.
    EXPECT_EQ(first.call("list_notebooks")["ok"], true);

    DriverClient second;
    for (const char* command : {"list_notebooks", "list_trash", "search_notes"})
      EXPECT_EQ(error_of(second.call(command, {{"query", "x"}})), kLibraryInUse) << command;
    EXPECT_EQ(error_of(second.call("read_note", {{"path", "学习与记录/欢迎使用"}})), kLibraryInUse);
    EXPECT_EQ(error_of(second.call("transfer_library",
                                   {{"operation", "backup"}, {"paths", {"/tmp/x.json"}}})),
              kLibraryInUse);
    // What is not the library still answers.
    EXPECT_EQ(second.call("library_root_path")["ok"], true);
    // The refused calls must not have cost the first driver its hold.
    EXPECT_EQ(first.call("list_notebooks")["ok"], true);
  }
  DriverClient after;
  EXPECT_EQ(after.call("list_notebooks")["ok"], true);
}

TEST(LibraryClaim, TheFirstLibraryCommandRemovesTheLeftoversOfKilledRuns) {
  const test::NoteHome one("B/N", "# N\n");
  const TempHome& home = one.home;
  const fs::path data = home.data();
  const fs::path& note = one.folder;
  const List ours = {
      ".jqv-stage-" + kUuid,  // a whole half-built import or restore
      ".jqv-copy-" + kUuid,
      ".jqv-initialize-" + kUuid,
  };
  // Each leftover is a folder with a file two levels down, so it goes away only if it is removed
  // with its contents.
  for (const std::string& name : ours) write_file(data / name / "Notebooks" / "x.md", "half built");
  const fs::path folders[] = {data, note, note / "versions", home.library(),
                              data / "Trash" / kUuid};
  // Five folders with three names each make 15 torn files, spread over the data folder, the
  // library's root, a note, its versions and a trash item.
  for (const fs::path& folder : folders)
    for (const std::string& name : kWriteTemps) write_file(folder / name, "torn");
  // Names that only look like ours, and the user's own files, stay.
  const List theirs = {".jqv-stage-mine",
                       ".jqv-write-notes.txt",
                       "jqv-copy-" + kUuid,
                       ".jqv-write-0123456789abcdef0123456-1",
                       ".jqv-write-0123456789abcdef01234567-",
                       ".jqv-write-0123456789ABCDEF01234567-1",
                       ".jqv-write-0123456789abcdef01234567-1.md"};
  // Each name breaks the pattern in one place: no UUID after the prefix, no leading dot, 23 hex
  // digits instead of 24, no number after the last dash, upper-case hex, or text after the number.
  for (const std::string& name : theirs) write_file(data / name, "the user's");
  fs::path outside = home.base() / "outside";
  // The name is that of a real leftover, so only its place protects it. The link made next leads
  // from inside the note to this folder, and a sweep that followed links would delete the file.
  write_file(outside / (".jqv-write-" + kUuid), "outside the data folder");
  fs::create_directory_symlink(outside, note / "assets");

  DriverClient driver;
  EXPECT_EQ(driver.call("list_notebooks")["ok"], true);
  for (const std::string& name : ours) EXPECT_FALSE(fs::exists(data / name)) << name;
  // The temporary files below the library are looked for after the first answer.
  EXPECT_EQ(driver.call("library_root_path")["ok"], true);
  for (const fs::path& folder : folders)
    for (const std::string& name : kWriteTemps)
      EXPECT_FALSE(fs::exists(folder / name)) << folder / name;
  for (const std::string& name : theirs) EXPECT_EQ(read_file(data / name), "the user's") << name;
  EXPECT_EQ(read_file(outside / (".jqv-write-" + kUuid)), "outside the data folder");
  EXPECT_EQ(read_file(note / "N.md"), "# N\n");
}

// Both files have names of the swept kind, so only their age against the claim can tell them
// apart. The order is therefore fixed: old file, pause, claim, new file.
TEST(LibraryClaim, ATemporaryFileMadeAfterTheClaimIsNeverRemoved) {
  const test::NoteHome one("B/N", "# N\n");
  const fs::path killed_runs = one.folder / (".jqv-write-" + kUuid);
  write_file(killed_runs, "torn");
  // The file system's clock may tick only every few milliseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(claim_library().ok());
  const fs::path being_written =
      one.folder / "versions" / ".jqv-write-7c9e6679-7425-40de-944b-e07fc1f90ae7";
  write_file(being_written, "half written");
  // The call that returns false ends the loop uncounted, so three steps mean at least four calls.
  int steps = 0;
  while (sweep_write_temps(1)) ++steps;
  EXPECT_GE(steps, 3) << "one folder a step";
  EXPECT_FALSE(fs::exists(killed_runs));
  EXPECT_EQ(read_file(being_written), "half written");
  EXPECT_EQ(read_file(one.markdown), "# N\n");
}

// With a start position of 0, rfind can match only at the beginning of the name, which makes it a
// prefix test.
bool has_write_temp(const fs::path& folder) {
  for (const std::string& name : folder_names(folder))
    if (name.rfind(".jqv-write-", 0) == 0) return true;
  return false;
}

// The shorter prefix covers stage, copy, initialize and write names alike.
bool has_staging(const fs::path& data) {
  for (const std::string& name : folder_names(data))
    if (name.rfind(".jqv-", 0) == 0) return true;
  return false;
}

TEST(LibraryClaim, AKilledImportOrRestoreLeavesNothingAfterTheNextStart) {
  TempHome home;
  fs::create_directories(home.library() / "B");
  fs::path picked = home.base() / "picked";
  const std::string text = "# note\n" + std::string(20000, 'x') + "\n";
  // Each note is 7 + 20000 + 1 = 20008 bytes, about 6 MB for all 300, which gives the import and
  // the restore enough work to be caught halfway.
  for (int i = 0; i < 300; ++i) write_file(picked / ("n" + std::to_string(i) + ".md"), text);
  fs::path backup = home.base() / "backup.json";
  {
    DriverClient driver;
    Json made = driver.call(
        "transfer_library",
        {{"operation", "import"}, {"paths", {picked.string()}}, {"targetNotebookPath", "B"}});
    ASSERT_EQ(made["ok"], true) << made.dump();
    ASSERT_EQ(driver.call("transfer_library",
                          {{"operation", "backup"}, {"paths", {backup.string()}}})["ok"],
              true);
  }
  // Taken once, after the full import and backup. Neither killed run may change them, so the same
  // values serve both rounds.
  const std::string backup_bytes = read_file(backup);
  const List library_before = folder_names(home.library());

  const Json runs[] = {
      {{"operation", "import"}, {"paths", {picked.string()}}, {"targetNotebookPath", "B"}},
      {{"operation", "restore"}, {"paths", {backup.string()}}},
  };
  for (const Json& run : runs) {
    SCOPED_TRACE(run.dump());
    {
      DriverClient driver;
      // Sent without waiting for the answer, so the kill can land while the command runs. The
      // staging folder's appearance is the signal, and SIGKILL leaves the process no chance to
      // clean up. A skip returns from the whole test, so a missed import leaves the restore
      // untried too.
      driver.send("transfer_library", run);
      bool caught = !test::wait_for_name({home.data()}, ".jqv-stage-").empty();
      ::kill(driver.pid(), SIGKILL);
      if (!caught) GTEST_SKIP() << "the operation ended before it could be killed";
    }
    DriverClient next;
    // One answer is enough here, because staging folders are removed before the first library
    // command replies.
    EXPECT_EQ(next.call("list_notebooks")["ok"], true);
    EXPECT_FALSE(has_staging(home.data())) << test::folder_names(home.data()).size();
    EXPECT_EQ(folder_names(home.library()), library_before);
    EXPECT_EQ(folder_names(picked).size(), 300u);
    EXPECT_EQ(read_file(backup), backup_bytes);
  }
}

TEST(LibraryClaim, AWriteKilledBeforeItsRenameLeavesNothingAfterTheNextStart) {
  const test::NoteHome one("B/N", "# N\n");
  // 32 << 20 is 33,554,432 bytes, enough to keep the temporary file on disk long enough to be
  // noticed.
  const std::string text = "# N\n" + std::string(32 << 20, 'x') + "\n";
  {
    DriverClient driver;
    driver.send("write_note", {{"path", "B/N"}, {"content", text}, {"expectedContent", "# N\n"}});
    // Both folders are watched because the write may put a temporary file in either.
    bool caught = !test::wait_for_name({one.folder, one.versions}, ".jqv-write-").empty();
    ::kill(driver.pid(), SIGKILL);
    if (!caught) GTEST_SKIP() << "the write ended before it could be killed";
  }
  DriverClient next;
  EXPECT_EQ(next.call("list_notebooks")["ok"], true);
  EXPECT_EQ(next.call("library_root_path")["ok"], true);  // the sweep runs after an answer
  EXPECT_FALSE(has_write_temp(one.folder));
  EXPECT_FALSE(has_write_temp(one.versions));
  const std::string now = read_file(one.markdown);
  // The kill may fall before or after the rename, so the old text and the new one are both right,
  // but a shortened or mixed one is not. A failure prints the size, not 32 MB of text.
  EXPECT_TRUE(now == "# N\n" || now == text) << now.size();
}

}  // namespace
}  // namespace quorin
