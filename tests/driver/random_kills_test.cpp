// A seeded random load of note commands against a model of the library, the command driver
// killed at a random rename of each run (strace's fault injection), and the program started again
// after each kill. After every start the library is the model: every acknowledged change is on
// disk, the one command cut short is there whole or not at all, and the note count matches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>

#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::TempHome;

using Library = std::map<std::string, std::string>;  // note path -> text

const char* const kNotebooks[] = {"A", "B", "C"};

void collect_notes(const Json& nodes, std::set<std::string>& out) {
  for (const Json& node : nodes) {
    for (const Json& note : node["notes"]) out.insert(note["id"].get<std::string>());
    collect_notes(node["children"], out);
  }
}

// What the disk holds, as the next start lists and reads it.
Library read_library(DriverClient& driver) {
  Json tree = driver.call("list_notebooks");
  EXPECT_TRUE(tree["ok"].get<bool>()) << tree.dump();
  std::set<std::string> paths;
  collect_notes(tree["value"], paths);
  Library out;
  for (const std::string& path : paths) {
    Json text = driver.call("read_note", Json{{"path", path}});
    EXPECT_TRUE(text["ok"].get<bool>()) << path << " " << text.dump();
    out[path] = text.value("value", "");
  }
  return out;
}

std::string notebook_of(const std::string& path) { return path.substr(0, path.find('/')); }
std::string title_of(const std::string& path) { return path.substr(path.find('/') + 1); }

// One request and what the model becomes when it took effect.
struct Step {
  std::string command;
  Json args;
  std::function<void(Library&, const Json& value)>
      apply;  // the value is null when the answer was lost
  // For a request cut short: whether the disk shows it took effect.
  std::function<bool(const Library& disk)> took_effect;
};

Step random_step(std::mt19937& random, const Library& model, int& counter) {
  auto pick = [&](size_t n) {
    return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(random));
  };
  int kind = static_cast<int>(pick(model.empty() ? 1 : 10));
  if (kind == 0 || model.size() < 3) {
    std::string path = std::string(kNotebooks[pick(3)]) + "/n" + std::to_string(counter++);
    return {"create_note", Json{{"notebookPath", notebook_of(path)}, {"title", title_of(path)}},
            [path](Library& m, const Json&) { m[path] = "# " + title_of(path) + "\n"; },
            [path](const Library& d) { return d.count(path) > 0; }};
  }
  auto it = model.begin();
  std::advance(it, static_cast<long>(pick(model.size())));
  const std::string path = it->first, text = it->second;
  if (kind <= 5) {
    std::string content = text + "line " + std::to_string(counter++) + "\n";
    return {"write_note", Json{{"path", path}, {"content", content}, {"expectedContent", text}},
            [path, content](Library& m, const Json&) { m[path] = content; },
            [path, content](const Library& d) { return d.count(path) && d.at(path) == content; }};
  }
  if (kind <= 7) {
    std::string to = notebook_of(path) + "/n" + std::to_string(counter++);
    return {"rename_note", Json{{"path", path}, {"newTitle", title_of(to)}},
            [path, to](Library& m, const Json&) {
              m.erase(path);
              m[to] = "";
            },  // the text is read back below
            [to](const Library& d) { return d.count(to) > 0; }};
  }
  if (kind == 8) {
    std::string notebook = kNotebooks[pick(3)];
    if (notebook == notebook_of(path)) notebook = notebook == "A" ? "B" : "A";
    std::string to = notebook + "/" + title_of(path);
    return {"move_note", Json{{"path", path}, {"toNotebookPath", notebook}},
            [path, to, text](Library& m, const Json&) {
              m.erase(path);
              m[to] = text;
            },
            [to](const Library& d) { return d.count(to) > 0; }};
  }
  return {"move_note_to_trash", Json{{"path", path}},
          [path](Library& m, const Json&) { m.erase(path); },
          [path](const Library& d) { return d.count(path) == 0; }};
}

TEST(RandomKills, EveryAcknowledgedChangeSurvivesKillsAtRandomRenames) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace here";
  const unsigned seed = std::getenv("QUORIN_SEED")
                            ? static_cast<unsigned>(std::atoi(std::getenv("QUORIN_SEED")))
                            : 20261217u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  TempHome home;
  for (const char* notebook : kNotebooks) fs::create_directories(home.library() / notebook);
  Library model;
  int counter = 0, kills = 0, acknowledged = 0;
  for (int run = 0; run < 40 && !HasFailure(); ++run) {
    std::optional<Step> cut_short;
    {
      // strace counts each call apart: a run is killed at a replacing rename (an atomic write) or
      // at one that never replaces (a folder moved or renamed).
      int kill_at = std::uniform_int_distribution<int>(1, 20)(random);
      const char* calls =
          std::uniform_int_distribution<int>(0, 1)(random) ? "renameat2" : "rename,renameat";
      DriverClient driver(
          {"strace", "-f", "-o", "/dev/null", "-e",
           std::string("inject=") + calls + ":signal=KILL:when=" + std::to_string(kill_at)},
          {});
      for (int i = 0; i < 25; ++i) {
        Step step = random_step(random, model, counter);
        Json answer;
        try {
          answer = driver.call(step.command, step.args);
        } catch (const std::runtime_error&) {
          cut_short = std::move(step);
          ++kills;
          break;
        }
        ASSERT_TRUE(answer["ok"].get<bool>())
            << step.command << " " << step.args.dump() << " -> " << answer.dump();
        step.apply(model, answer["value"]);
        ++acknowledged;
        if (step.command == "rename_note")
          model[answer["value"]["to"].get<std::string>()] = answer["value"]["after"];
      }
    }
    DriverClient started;  // the next start
    Library disk = read_library(started);
    if (cut_short && cut_short->took_effect(disk)) {
      cut_short->apply(model, Json());
      if (cut_short->command == "rename_note") {
        std::string to = cut_short->args["path"].get<std::string>();
        to = notebook_of(to) + "/" + cut_short->args["newTitle"].get<std::string>();
        model[to] = disk[to];  // its heading may or may not be rewritten yet
      }
    }
    ASSERT_EQ(disk.size(), model.size()) << "after run " << run;
    EXPECT_EQ(disk, model) << "after run " << run;
  }
  EXPECT_GT(kills, 10);
  std::printf("%d requests acknowledged, %d kills, %zu notes at the end\n", acknowledged, kills,
              model.size());
}

}  // namespace
}  // namespace quorin
