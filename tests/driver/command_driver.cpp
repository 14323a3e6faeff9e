// Runs the real dispatcher headless, for integration tests and benchmarks.
//
// Reads one JSON request per line on standard input:
//   {"command": NAME, "args": VALUE, "window": LABEL}   (window defaults to "main"; args may be
//   absent)
// and answers each, in request order, with one line {"ok": true, "value": JSON} or
// {"ok": false, "error": TEXT}. Every event a command emits is printed before that command's answer
// as {"event": NAME, "to": [LABELS], "payload": JSON}. "--windows main,content-x" sets which window
// labels exist (default: main). The data folder comes from XDG_DATA_HOME or HOME.
//
// One extra name exists only here: "test_fault_holding_lock" ends a blocking body abnormally while
// it holds the storage lock, so tests can see the broken lock.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <optional>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/blocking_pool.h"
#include "core/json.h"
#include "app/dispatcher.h"
#include "app/storage_lock.h"
#include "platform/platform.h"

namespace {

using quorin::Json;

std::mutex g_out_mutex;

void print_text_line(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_out_mutex);
  std::cout << text << '\n' << std::flush;
}

void print_line(const Json& value) { print_text_line(quorin::to_compact_json(value)); }

class DriverApp : public quorin::AppHandle {
 public:
  explicit DriverApp(std::vector<std::string> windows) : windows_(std::move(windows)) {}

  std::vector<std::string> window_labels() const override { return windows_; }

  void emit(const std::string& event, const std::vector<std::string>& to,
            const Json& payload) override {
    Json line = Json::object();
    line["event"] = event;
    line["to"] = to;
    line["payload"] = payload;
    print_line(line);
  }

 private:
  std::vector<std::string> windows_;
};

// The one answer of a request, which may come from a pool thread.
struct Reply {
  bool ok;
  Json value;
};

// The answer, set on this thread for most commands and on a pool thread for the rest. Unlike a
// promise, an answer set before anyone waits costs no system call.
class PendingReply {
 public:
  void set(Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = std::move(reply);
    done_.notify_one();
  }
  Reply take() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return reply_.has_value(); });
    return std::move(*reply_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Reply> reply_;
};

Json answer_line(bool ok, const Json& value) {
  Json line = Json::object();
  line["ok"] = ok;
  line[ok ? "value" : "error"] = value;
  return line;
}

// The answer's line; a value that is JSON text already (a listing) is written as it is.
std::string answer_line_text(bool ok, const Json& value) {
  if (!value.is_binary()) return quorin::to_compact_json(answer_line(ok, value));
  return std::string(ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":") +
         quorin::answer_json_text(value) + "}";
}

std::vector<std::string> split_labels(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) out.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

// Standard input read in large blocks, a line at a time (a request carries a note's text twice).
// The block is kept from request to request and never cleared, and a line is handed out as a
// view into it.
class LineReader {
 public:
  // The view lasts until the next call.
  bool next(std::string_view& line) {
    for (size_t scanned = 0;;) {
      if (const char* end = static_cast<const char*>(
              std::memchr(data() + start_ + scanned, '\n', end_ - start_ - scanned))) {
        line = std::string_view(data() + start_, static_cast<size_t>(end - data()) - start_);
        start_ += line.size() + 1;
        return true;
      }
      scanned = end_ - start_;
      if (start_ > 0) {  // what is left moves to the front
        std::memmove(data(), data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
      }
      if (size_ - end_ < kBlock) grow(std::max(size_ * 2, end_ + kBlock));
      ssize_t n;
      do n = ::read(0, data() + end_, size_ - end_);
      while (n < 0 && errno == EINTR);
      if (n <= 0) {  // the end: a last line without its line feed still counts
        if (end_ == 0) return false;
        line = std::string_view(data(), end_);
        start_ = end_;
        return true;
      }
      end_ += static_cast<size_t>(n);
    }
  }

 private:
  char* data() { return buffer_.get(); }
  // Left uninitialised: only what is read in takes memory, so a long line costs its own size.
  void grow(size_t size) {
    std::unique_ptr<char[]> larger(new char[size]);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    size_ = size;
  }
  static constexpr size_t kBlock = 256 * 1024;
  std::unique_ptr<char[]> buffer_ = std::unique_ptr<char[]>(new char[2 * kBlock]);
  size_t size_ = 2 * kBlock;
  size_t start_ = 0, end_ = 0;
};

void fault_holding_lock(const quorin::Answer& answer) {
  quorin::spawn_blocking(
      [] {
        auto guard = quorin::lock_storage();
        if (!guard.ok()) throw std::runtime_error(quorin::error_to_json(guard.error()));
        throw std::runtime_error("injected fault");
      },
      [answer](const std::string& fault) { answer(false, Json(fault)); });
}

}  // namespace

int main(int argc, char** argv) {
  quorin::platform::keep_freed_memory_for_reuse();
  std::ios::sync_with_stdio(false);
  std::vector<std::string> windows{"main"};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--windows" && i + 1 < argc) {
      windows = split_labels(argv[++i]);
    } else if (arg.rfind("--windows=", 0) == 0) {
      windows = split_labels(arg.substr(10));
    } else {
      std::cerr << "usage: command-driver [--windows main,content-x]\n";
      return 2;
    }
  }
  DriverApp app(windows);

  LineReader input;
  std::string_view line;
  while (input.next(line)) {
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    auto parsed = quorin::parse_json_strict(line);
    if (!parsed.ok() || !parsed->is_object() || !parsed->contains("command") ||
        !(*parsed)["command"].is_string()) {
      std::string why =
          parsed.ok() ? "a request is an object with a string \"command\"" : parsed.error().text();
      print_line(answer_line(false, Json("invalid request: " + why)));
      continue;
    }
    Json& request = *parsed;
    const std::string name = request["command"].get<std::string>();
    // Moved out of the request: the arguments may hold a note's text twice.
    Json args = request.contains("args") ? std::move(request["args"]) : Json(nullptr);
    std::string window = request.contains("window") && request["window"].is_string()
                             ? request["window"].get<std::string>()
                             : "main";

    auto reply = std::make_shared<PendingReply>();
    quorin::Answer answer = [reply](bool ok, Json value) { reply->set({ok, std::move(value)}); };
    if (name == "test_fault_holding_lock") {
      fault_holding_lock(answer);
    } else if (!quorin::dispatch_command({app, std::move(window)}, name, std::move(args), answer)) {
      answer(false, Json(quorin::command_not_found_text(name)));
    }
    Reply got = reply->take();
    print_text_line(answer_line_text(got.ok, got.value));
    while (quorin::sweep_leftovers_step()) {
    }
  }
  return 0;
}
