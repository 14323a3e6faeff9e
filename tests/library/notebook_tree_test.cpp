// The notebook tree as list_notebooks returns it through the command driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <regex>

#include "library/notebook_tree.h"
#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::error_of;
using test::folder_names;
using test::TempHome;
using test::write_file;

// The fraction is either absent or exactly 3, 6 or 9 digits, and the offset must be spelled
// "+00:00". So "09:00:00.250+00:00" passes, while ".25" or a trailing "Z" fails, because
// regex_match has to cover the whole string.
const std::regex kRfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");

// Replaces the note times that the test cannot fix (creation times; every time when `all`)
// by "<time>" after checking their form.
void mask_times(Json& nodes, bool all) {
  // Works in place, on the notes of this level first and then on the child notebooks by recursion,
  // so a caller's tree is changed and not copied.
  for (Json& node : nodes) {
    for (Json& note : node["notes"]) {
      for (const char* key : {"createdAt", "modifiedAt"}) {
        Json& value = note[key];
        // With `all` false the modification time stays as listed, so a test that set it with
        // set_mtime can compare the exact text. The string_view makes this a comparison of
        // characters; comparing the two pointers would compare addresses.
        if (!all && std::string_view(key) == "modifiedAt") continue;
        if (value.is_string()) {
          EXPECT_TRUE(std::regex_match(value.get<std::string>(), kRfc3339)) << value;
          value = "<time>";
        } else {
          // A creation time may be null and is masked like a real one, so one expected tree fits
          // both results. A modification time that is not a string fails here.
          EXPECT_TRUE(value.is_null() && std::string_view(key) == "createdAt") << note.dump();
          value = "<time>";
        }
      }
    }
    // An empty "children" array ends the recursion.
    mask_times(node["children"], all);
  }
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one. After a failed call the test therefore goes on with whatever "value"
// the answer holds.
Json listed(DriverClient& driver) {
  Json answer = driver.call("list_notebooks");
  EXPECT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  return answer["value"];
}

// Flattens the tree in listing order: a notebook, then its notes, then each child notebook with
// its contents. Comparing the result thus checks order as well as presence, but it does not tell a
// note from a notebook.
std::vector<std::string> ids(const Json& nodes) {
  std::vector<std::string> out;
  for (const Json& node : nodes) {
    out.push_back(node["id"]);
    for (const Json& note : node["notes"]) out.push_back(note["id"]);
    for (const std::string& id : ids(node["children"])) out.push_back(id);
  }
  return out;
}

// Nothing is put into the home beforehand, so the listing itself has to produce the sample
// library. Both times of each note are masked, since they depend on when the test runs. The home
// is declared before the driver and so is destroyed after it.
TEST(NotebookTree, FirstListingReturnsTheSampleTree) {
  TempHome home;
  DriverClient driver;
  Json tree = listed(driver);
  mask_times(tree, true);
  // The path starts from this source file's own path as the compiler received it, so the "golden"
  // folder must stay beside this file.
  fs::path golden = fs::path(__FILE__).parent_path() / "golden" / "sample_tree.json";
  EXPECT_EQ(tree, Json::parse(test::read_file(golden)));
  // The comparison is exact: the first listing leaves the lock file and "Trash" beside the
  // library, and nothing else.
  EXPECT_EQ(folder_names(home.data()),
            (std::vector<std::string>{".library.lock", "Notebooks", "Trash"}));
}

// last_write_time takes a file_clock time, whose epoch may differ from that of system_clock, so
// the moment has to be converted and not just cast.
void set_mtime(const fs::path& file, std::chrono::system_clock::time_point moment) {
  fs::last_write_time(file, std::chrono::file_clock::from_sys(moment));
}

TEST(NotebookTree, ListsInDisplayOrderWithAppearanceAndTimes) {
  TempHome home;
  const fs::path lib = home.library();
  // Only "Gamma" takes effect here. "Missing" has no folder, "plan" does not match "Plan" because
  // letter case counts, and the second "Gamma" adds nothing. The rest follow by name with case
  // ignored: apple, Banana, cherry, Plan.
  write_file(lib / ".order.json",
             R"({"notebooks": ["Gamma", "Missing", "plan", "Gamma"], "notes": ["RootNote"]})");
  for (const char* name : {"Gamma", "Banana", "apple", "Plan", ".hidden", "cherry"})
    fs::create_directories(lib / name);
  write_file(lib / "RootNote/RootNote.md",
             "# in the root\n");  // notes directly in the root are not listed
  // A loose file in the root is neither a note nor a notebook, so it must not appear in the tree.
  write_file(lib / "readme.txt", "x");

  const fs::path gamma = lib / "Gamma";
  write_file(gamma / ".notebook.json", R"({"icon": "star", "colorHex": "#ff0000"})");
  // Puts N2 before N1, against name order; "Nope" matches no folder and is passed over.
  write_file(gamma / ".order.json", R"({"notebooks": [], "notes": ["N2", "Nope"]})");
  write_file(gamma / "N1/N1.md", "one");
  write_file(gamma / "N1/.note.json", R"({"icon": "book", "colorHex": "#00ff00"})");
  write_file(gamma / "N2/N2.md", "two");
  // This has the shape of a note, a folder with a Markdown file of the same name, but the leading
  // dot keeps it out of the listing.
  write_file(gamma / ".draft/.draft.md", "hidden");
  write_file(gamma / "NotANote/Other.md", "a notebook with no notes");
  // Deep is a note because it holds "Deep.md". Sub has no file of its own name, so it is a
  // notebook.
  write_file(gamma / "Sub/Deep/Deep.md", "deep");
  // Unreadable appearance data must not fail the listing: Plan is expected with the default icon
  // and a null colour.
  write_file(lib / "Plan/.notebook.json", "not json");

  using std::chrono::milliseconds;
  const auto second =
      std::chrono::sys_seconds(std::chrono::seconds(1709283600));  // 2024-03-01T09:00:00Z
  // The three times cover three lengths of the fraction: a whole second prints none, 250 ms prints
  // ".250", and 1500 µs, which is not a whole number of milliseconds, prints ".001500".
  set_mtime(gamma / "N1/N1.md", second);
  set_mtime(gamma / "N2/N2.md", second + milliseconds(250));
  set_mtime(gamma / "Sub/Deep/Deep.md", second + std::chrono::microseconds(1500));

  DriverClient driver;
  Json tree = listed(driver);
  mask_times(tree, false);
  const Json expected = Json::parse(R"([
    {"id":"Gamma","name":"Gamma","parentPath":null,"icon":"star","colorHex":"#ff0000",
     "notes":[
       {"id":"Gamma/N2","title":"N2","notebookPath":"Gamma","icon":"document","colorHex":null,
        "createdAt":"<time>","modifiedAt":"2024-03-01T09:00:00.250+00:00"},
       {"id":"Gamma/N1","title":"N1","notebookPath":"Gamma","icon":"book","colorHex":"#00ff00",
        "createdAt":"<time>","modifiedAt":"2024-03-01T09:00:00+00:00"}],
     "children":[
       {"id":"Gamma/NotANote","name":"NotANote","parentPath":"Gamma","icon":"folder.fill","colorHex":null,
        "notes":[],"children":[]},
       {"id":"Gamma/Sub","name":"Sub","parentPath":"Gamma","icon":"folder.fill","colorHex":null,
        "notes":[{"id":"Gamma/Sub/Deep","title":"Deep","notebookPath":"Gamma/Sub","icon":"document",
                  "colorHex":null,"createdAt":"<time>","modifiedAt":"2024-03-01T09:00:00.001500+00:00"}],
        "children":[]}]},
    {"id":"apple","name":"apple","parentPath":null,"icon":"folder.fill","colorHex":null,"notes":[],"children":[]},
    {"id":"Banana","name":"Banana","parentPath":null,"icon":"folder.fill","colorHex":null,"notes":[],"children":[]},
    {"id":"cherry","name":"cherry","parentPath":null,"icon":"folder.fill","colorHex":null,"notes":[],"children":[]},
    {"id":"Plan","name":"Plan","parentPath":null,"icon":"folder.fill","colorHex":null,"notes":[],"children":[]}
  ])");
  EXPECT_EQ(tree, expected) << tree.dump(1);

  // The listing only reads: no order file appears where there was none, and N1 gets no side
  // folders.
  EXPECT_FALSE(fs::exists(gamma / "Sub/.order.json"));
  EXPECT_FALSE(fs::exists(lib / "apple/.order.json"));
  EXPECT_EQ(folder_names(gamma / "N1"), (std::vector<std::string>{".note.json", "N1.md"}));
}

// A note folder renamed by a file manager (or by a rename killed before its second step) still
// holds "<old>.md"; a note whose files another program removed leaves "assets" and "versions".
// The first is a note again, under its folder's name; the second's parts are never notebooks.
TEST(NotebookTree, RepairsANoteWhoseFileLostItsNameAndNeverListsANotesPartsAsNotebooks) {
  TempHome home;
  const fs::path lib = home.library();
  // The folder holds one Markdown file under another name, and the ".note.json" beside it marks it
  // as a note. Together these let the listing rename "Ren.md" to "Ren2.md".
  write_file(lib / "W" / "Ren2" / "Ren.md", "# Ren\n\ntext\n");
  write_file(lib / "W" / "Ren2" / ".note.json", "{}");
  fs::create_directories(lib / "W" / "Ren2" / "assets");
  write_file(lib / "W" / "Ren2" / "versions" / "v-20260101-000000-000.md", "# old\n");
  // Not a note: no ".note.json", or two candidates.
  write_file(lib / "W" / "Loose" / "Other.md", "# Other\n");
  write_file(lib / "W" / "Two" / ".note.json", "{}");
  write_file(lib / "W" / "Two" / "a.md", "a");
  write_file(lib / "W" / "Two" / "b.md", "b");
  // What git left of a note: its untracked parts; and a notebook the program named "assets".
  write_file(lib / "W" / "Gone" / "assets" / "x.png", "png");
  write_file(lib / "W" / "Gone" / "versions" / "v-20260101-000000-000.md", "# old\n");
  // The ".notebook.json" is what makes this "assets" a notebook, while the "assets" inside Gone,
  // which has none, is left out.
  write_file(lib / "W" / "assets" / ".notebook.json", "{}");

  DriverClient driver;
  Json tree = driver.call("list_notebooks")["value"];
  // Stops the test here on any other size, since the lines below index tree[0].
  ASSERT_EQ(tree.size(), 1u) << tree.dump();
  std::vector<std::string> notes, notebooks;
  for (const Json& note : tree[0]["notes"]) notes.push_back(note["id"]);
  // The lambda calls itself, so it needs a named std::function captured by reference. It starts
  // from the children of W, so W itself is not collected.
  std::function<void(const Json&)> walk = [&](const Json& nodes) {
    for (const Json& node : nodes) {
      notebooks.push_back(node["id"]);
      walk(node["children"]);
    }
  };
  walk(tree[0]["children"]);
  // Sorting makes the check independent of display order. Bytes are compared, so "W/assets" comes
  // after the names with capitals.
  std::sort(notebooks.begin(), notebooks.end());
  EXPECT_EQ(notes, std::vector<std::string>{"W/Ren2"});
  EXPECT_EQ(notebooks, (std::vector<std::string>{"W/Gone", "W/Loose", "W/Two", "W/assets"}));
  // The repair is made on disk and not only in the answer: the file has its new name and the side
  // folders are still there.
  EXPECT_EQ(folder_names(lib / "W" / "Ren2"),
            (std::vector<std::string>{".note.json", "Ren2.md", "assets", "versions"}));
  EXPECT_EQ(driver.call("read_note", Json{{"path", "W/Ren2"}})["value"], "# Ren\n\ntext\n");
  EXPECT_EQ(folder_names(lib / "W" / "Loose"), std::vector<std::string>{"Other.md"});
  // A note's part is no place for notebooks or notes either.
  EXPECT_EQ(error_of(driver.call("create_notebook",
                                 Json{{"preferredName", "X"}, {"parentPath", "W/Gone/versions"}})),
            "笔记本不存在");
  EXPECT_EQ(
      error_of(driver.call("set_notebook_icon", Json{{"path", "W/Gone/assets"}, {"icon", "star"}})),
      "笔记本不存在");
}

TEST(NotebookTree, TheFirstScreenIsTheTopLevelWithItsNotesAndChildNotebooks) {
  TempHome home;
  const fs::path lib = home.library();
  write_file(lib / "Work/.order.json", R"({"notebooks": ["Sub", "Other"], "notes": ["B"]})");
  write_file(lib / "Work/A/A.md", "a");
  write_file(lib / "Work/B/B.md", "b");
  write_file(lib / "Work/Sub/.notebook.json", R"({"icon": "star", "colorHex": null})");
  // Deep and Inner lie inside a child notebook, so the first screen must leave them out though it
  // lists Sub itself.
  write_file(lib / "Work/Sub/Deep/Deep.md", "deep");
  write_file(lib / "Work/Sub/Inner/Leaf/Leaf.md", "leaf");
  fs::create_directories(lib / "Work/Other");
  fs::create_directories(lib / "Empty");

  DriverClient driver;
  Json whole = listed(driver);
  Json first = driver.call("list_notebooks", {{"firstScreen", true}});
  ASSERT_TRUE(first["ok"].get<bool>()) << first.dump();
  // The whole tree with the child notebooks' contents left out.
  for (Json& top : whole)
    for (Json& child : top["children"]) child["notes"] = child["children"] = Json::array();
  EXPECT_EQ(first["value"], whole);
  // Empty comes before Work by name, as the root has no order file. Inside Work the order file
  // puts B before A and Sub before Other.
  EXPECT_EQ(ids(first["value"]), (std::vector<std::string>{"Empty", "Work", "Work/B", "Work/A",
                                                           "Work/Sub", "Work/Other"}));
}

TEST(NotebookTree, ChangesMadeByOtherProgramsShowInTheNextListing) {
  TempHome home;
  const fs::path lib = home.library();
  write_file(lib / "Work/A/A.md", "a");
  DriverClient driver;
  // This listing comes before the changes, so the same driver has already seen the old tree when
  // it is asked again.
  ASSERT_EQ(ids(listed(driver)), (std::vector<std::string>{"Work", "Work/A"}));

  write_file(lib / "Work/B/B.md", "b");  // a note made
  // The folder C now holds "A.md" and no ".note.json", like Loose in the repair test. The ids list
  // would show "Work/C" the same way for a note or a notebook.
  fs::rename(lib / "Work/A", lib / "Work/C");  // one renamed, without its file
  write_file(lib / "Work/.order.json", R"({"notebooks": [], "notes": ["B"]})");
  EXPECT_EQ(ids(listed(driver)), (std::vector<std::string>{"Work", "Work/B", "Work/C"}));

  const auto moment = std::chrono::sys_seconds(std::chrono::seconds(1709283600));
  // Setting a file's time does not change the time of its folder, so this change shows only if the
  // listing looks at the note file itself.
  set_mtime(lib / "Work/B/B.md", moment);
  write_file(lib / "Work/B/.note.json", R"({"icon": "book", "colorHex": null})");
  const Json note = listed(driver)[0]["notes"][0];
  EXPECT_EQ(note["modifiedAt"], "2024-03-01T09:00:00+00:00");
  EXPECT_EQ(note["icon"], "book");
}

TEST(NotebookTree, FollowsLinksButSkipsDanglingOnesAndCycles) {
  TempHome home;
  const fs::path lib = home.library();
  write_file(lib / "Work/Brief/Brief.md", "brief");
  write_file(home.base() / "outside/Idea/Idea.md", "idea");
  // The target lies outside the library, yet its note is listed under the link's name, as
  // "Linked/Idea".
  fs::create_directory_symlink(home.base() / "outside", lib / "Linked");
  fs::create_directory_symlink(home.base() / "gone", lib / "Dangling");
  // Followed blindly, this link would give Work/Loop/Loop and so on without end. Neither it nor
  // the link to the root may appear, even as an empty notebook.
  fs::create_directory_symlink(lib / "Work", lib / "Work/Loop");  // leads back to its own parent
  fs::create_directory_symlink(lib, lib / "Work/Root");  // and to the library root

  DriverClient driver;
  EXPECT_EQ(ids(listed(driver)),
            (std::vector<std::string>{"Linked", "Linked/Idea", "Work", "Work/Brief"}));
}

TEST(NotebookTree, ListingFailsWhenTheRootIsNotAFolder) {
  TempHome home;
  write_file(home.library(), "a file");
  DriverClient driver;
  EXPECT_EQ(error_of(driver.call("list_notebooks")),
            "路径中有一项不是文件夹（Not a directory (os error 20)）");

  // A library folder that exists but is empty gives an empty list. The sample tree of the first
  // test appears only where nothing was set up.
  TempHome empty;
  fs::create_directories(empty.library());
  DriverClient fresh;
  EXPECT_EQ(listed(fresh), Json::array());
}

// Calls the sorting function directly, without a driver. Only the last part of each path matters
// to the result, and the folders under "/x" need not exist.
TEST(NotebookTree, SortByOrderList) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> order;
    std::vector<std::string> expected;
  };
  // In the first case C and A take their places from the list, X matches nothing, and the unlisted
  // B goes last. In the third, "plan" does not match "Plan", so both names are unlisted and "b"
  // comes first; a plain byte comparison would put the capital first.
  const Case cases[] = {
      {{"A", "B", "C"}, {"C", "X", "A"}, {"C", "A", "B"}},
      {{"D", "B", "A", "C"}, {"C", "X", "A"}, {"C", "A", "B", "D"}},  // unlisted ones by name
      {{"Plan", "b"}, {"plan"}, {"b", "Plan"}},  // letter case matters in the list
      {{"b", "a"}, {"b", "a", "b"}, {"b", "a"}},  // the first occurrence counts
      {{"Zeta", "alpha", "Beta"},
       {},
       {"alpha", "Beta", "Zeta"}},  // case ignored among the unlisted
  };
  for (const Case& c : cases) {
    std::vector<fs::path> paths;
    for (const auto& name : c.names) paths.push_back(fs::path("/x") / name);
    // Sorts the vector in place, so the names are read back from the same paths.
    sort_by_order_list(paths, c.order);
    std::vector<std::string> got;
    for (const auto& path : paths) got.push_back(path.filename().string());
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace quorin
