// The temporaries a backup, a note export and a PDF export make beside the user's destination are
// entered in a list in the data folder before they are made, and the next start removes what a
// killed run left there, of the program's own names only.
#include "library/outside_temporaries.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "core/json.h"
#include "library/library_claim.h"
#include "support/driver_client.h"
#include "support/library_fixture.h"
#include "support/tree_snapshot.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::folder_names;
using test::read_file;
using test::TempHome;
using test::write_file;
using List = std::vector<std::string>;

const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

fs::path list_file(const TempHome& home) {
  return home.data() / std::string(kOutsideTemporariesFile);
}

// The list as it is on disk.
List listed(const TempHome& home) {
  if (!fs::exists(list_file(home))) return {};
  return parse_json_strict(read_file(list_file(home)))->get<List>();
}

TEST(OutsideTemporaries, TheStartRemovesWhatTheListNamesOfOurOwnNamesAndKinds) {
  TempHome home;
  const fs::path dest = home.base() / "chosen";
  const List ours = {".jqv-write-0123456789abcdef01234567-3", ".jqv-pdf-" + kUuid + ".pdf"};
  for (const std::string& name : ours) write_file(dest / name, "half written");
  write_file(dest / (".jqv-export-" + kUuid) / "N.md", "half exported");
  // Listed too, but the user's or not of the kind the name says: they stay.
  const fs::path mine = dest / "notes.md";
  const fs::path folder_named_like_a_file = dest / ".jqv-write-fedcba9876543210fedcba98-1";
  const fs::path file_named_like_a_folder =
      dest / ".jqv-export-7c9e6679-7425-40de-944b-e07fc1f90ae7";
  const fs::path pointed_at = home.base() / "elsewhere";
  const fs::path link = dest / ".jqv-export-16fd2706-8baf-433b-82eb-8c7fada847da";
  write_file(mine, "the user's");
  write_file(folder_named_like_a_file / "x", "the user's");
  write_file(file_named_like_a_folder, "the user's");
  write_file(pointed_at / "keep.md", "the user's");
  fs::create_directory_symlink(pointed_at, link);
  Json entries = Json::array();
  for (const std::string& name : ours) entries.push_back((dest / name).string());
  for (const fs::path& path : {dest / (".jqv-export-" + kUuid), mine, folder_named_like_a_file,
                               file_named_like_a_folder, link})
    entries.push_back(path.string());
  entries.push_back(".jqv-pdf-" + kUuid + ".pdf");  // not absolute
  write_file(list_file(home), to_pretty_json(entries));

  ASSERT_TRUE(claim_library().ok());
  EXPECT_EQ(folder_names(dest), (List{".jqv-export-16fd2706-8baf-433b-82eb-8c7fada847da",
                                      ".jqv-export-7c9e6679-7425-40de-944b-e07fc1f90ae7",
                                      ".jqv-write-fedcba9876543210fedcba98-1", "notes.md"}));
  EXPECT_EQ(read_file(folder_named_like_a_file / "x"), "the user's");
  EXPECT_EQ(read_file(pointed_at / "keep.md"), "the user's");
  EXPECT_FALSE(fs::exists(list_file(home)));
}

// The name test reads the text after the last "/", the system reads a path up to a NUL byte: an
// entry with one would name our temporary and remove the user's folder or file before it.
TEST(OutsideTemporaries, EntriesTheProgramCouldNotHaveWrittenRemoveNothing) {
  TempHome home;
  const fs::path dest = home.base() / "chosen";
  write_file(dest / "Thesis" / "chapter.md", "the user's");
  write_file(dest / "thesis.docx", "the user's");
  write_file(dest / "sub" / "x", "the user's");
  const std::string nul(1, '\0');
  Json entries =
      Json::array({(dest / "Thesis").string() + nul + "/.jqv-export-" + kUuid,
                   (dest / "thesis.docx").string() + nul + "/.jqv-write-0123456789abcdef01234567-1",
                   (dest / "sub" / ".." / ("sub" + nul) / (".jqv-export-" + kUuid)).string(),
                   (dest / "sub" / "..").string(), "chosen/.jqv-export-" + kUuid});
  write_file(list_file(home), to_pretty_json(entries));
  auto before = test::snapshot_tree(dest);
  ASSERT_TRUE(claim_library().ok());
  EXPECT_EQ(test::snapshot_tree(dest), before);
  EXPECT_FALSE(fs::exists(list_file(home)));
}

// The data folder's disk may be full or read-only, or a folder may have the list's name: the
// export needs only its destination, and goes on unentered.
TEST(OutsideTemporaries, AListThatCannotBeWrittenLeavesTheExportsGoingOn) {
  TempHome home;
  write_file(home.library() / "B" / "N" / "N.md", "# N\n");
  write_file(list_file(home) / "x", "");  // a folder in the list's place
  const fs::path dest = home.base() / "chosen";
  fs::create_directories(dest);
  DriverClient driver;
  const Json runs[] = {
      {{"operation", "backup"}, {"paths", {(dest / "b.jqvbackup").string()}}},
      {{"operation", "export-note"}, {"paths", {(dest / "N").string(), "B/N"}}},
  };
  for (const Json& run : runs) {
    Json answer = driver.call("transfer_library", run);
    EXPECT_TRUE(answer["ok"].get<bool>()) << run.dump() << " -> " << answer.dump();
  }
  EXPECT_EQ(folder_names(dest), (List{"N", "b.jqvbackup"}));
  EXPECT_TRUE(fs::is_directory(list_file(home)));
}

TEST(OutsideTemporaries, AnEntryLastsFromBeforeTheItemIsMadeUntilItIsGone) {
  TempHome home;
  const fs::path dest = home.base() / "chosen";
  const fs::path one = dest / ".jqv-write-0123456789abcdef01234567-1",
                 two = dest / ".jqv-write-0123456789abcdef01234567-2";
  {
    auto a = OutsideTemporary::enter(one);
    auto b = OutsideTemporary::enter(two);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(listed(home), (List{one.string(), two.string()}));
    { OutsideTemporary gone = std::move(a).value(); }
    EXPECT_EQ(listed(home), List{two.string()});
  }
  EXPECT_FALSE(fs::exists(list_file(home)));
}

TEST(OutsideTemporaries, AFinishedOrFailedBackupOrExportLeavesNoEntry) {
  TempHome home;
  write_file(home.library() / "B" / "N" / "N.md", "# N\n");
  const fs::path dest = home.base() / "chosen";
  fs::create_directories(dest);
  DriverClient driver;
  const Json runs[] = {
      {{"operation", "backup"}, {"paths", {(dest / "b.jqvbackup").string()}}},
      {{"operation", "export-note"}, {"paths", {(dest / "N").string(), "B/N"}}},
      {{"operation", "export-note"},
       {"paths", {(dest / "N").string(), "B/N"}}},  // the destination exists now
  };
  for (const Json& run : runs) {
    driver.call("transfer_library", run);
    EXPECT_FALSE(fs::exists(list_file(home))) << run.dump();
  }
  EXPECT_EQ(folder_names(dest), (List{"N", "b.jqvbackup"}));
}

TEST(OutsideTemporaries, AKilledBackupOrExportLeavesNothingBesideTheDestination) {
  TempHome home;
  const fs::path note = home.library() / "B" / "N";
  write_file(note / "N.md", "# N\n\n![big](assets/big.png)\n");
  write_file(note / "assets" / "big.png", std::string(80 << 20, 'p'));
  const fs::path dest = home.base() / "chosen";
  fs::create_directories(dest);
  struct Run {
    Json args;
    const char* prefix;
  };
  const Run runs[] = {
      {{{"operation", "backup"}, {"paths", {(dest / "b.jqvbackup").string()}}}, ".jqv-write-"},
      {{{"operation", "export-note"}, {"paths", {(dest / "N").string(), "B/N"}}}, ".jqv-export-"},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.prefix);
    {
      DriverClient driver;
      driver.send("transfer_library", run.args);
      std::string caught = test::wait_for_name({dest}, run.prefix);
      ::kill(driver.pid(), SIGKILL);
      if (caught.empty()) GTEST_SKIP() << "the operation ended before it could be killed";
      EXPECT_EQ(listed(home), List{(dest / caught).string()}) << "entered before it was made";
    }
    DriverClient next;
    EXPECT_EQ(next.call("list_notebooks")["ok"], true);
    EXPECT_EQ(folder_names(dest), List{});
    EXPECT_FALSE(fs::exists(list_file(home)));
  }
}

}  // namespace
}  // namespace quorin
