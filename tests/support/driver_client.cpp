/*
 * Starts the command driver with its standard input and output on two pipes and exchanges JSON
 * with it, one value per line. A request goes out as one compact line; lines are then read until
 * one has an "ok" key, which is the answer, and those before it are events. Bytes read past a
 * newline wait in buffer_ for the next read. A command sent without waiting leaves its answer
 * unread, so the next exchange meets that answer first.
 */
#include "support/driver_client.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace quorin::test {

DriverClient::DriverClient(std::vector<std::string> args) : DriverClient({}, std::move(args)) {}

DriverClient::DriverClient(std::vector<std::string> launcher, std::vector<std::string> args) {
  int in_pipe[2], out_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // The child must not keep the parent's ends: while it held the writing end of its own input, it
  // would never see that input end.
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::vector<std::string> argv_text = std::move(launcher);
  argv_text.push_back(COMMAND_DRIVER_PATH);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of argv_text, so that vector must not change or go away before
  // the spawn.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start the command driver");
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
}

DriverClient::~DriverClient() {
  // The input is closed before the wait, because its end is what tells a driver reading requests
  // that no more will come. Waiting first could block for ever.
  if (to_child_ >= 0) ::close(to_child_);
  if (from_child_ >= 0) ::close(from_child_);
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string DriverClient::read_line() {
  for (;;) {
    size_t newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    char chunk[65536];
    ssize_t n = ::read(from_child_, chunk, sizeof chunk);
    if (n <= 0) throw std::runtime_error("the command driver closed its output");
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::vector<Json> DriverClient::exchange(const Json& request) {
  return exchange_line(to_compact_json(request));
}

void DriverClient::send(const std::string& command, const Json& args) {
  std::string text = to_compact_json(Json{{"command", command}, {"args", args}}) + "\n";
  if (::write(to_child_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot write to the command driver");
}

std::vector<Json> DriverClient::exchange_line(const std::string& request) {
  std::string text = request + "\n";
  if (::write(to_child_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot write to the command driver");
  std::vector<Json> lines;
  for (;;) {
    lines.push_back(Json::parse(read_line()));
    if (lines.back().contains("ok")) return lines;
  }
}

Json DriverClient::call(const std::string& command, const Json& args, const std::string& window) {
  Json request = Json::object();
  request["command"] = command;
  request["args"] = args;
  request["window"] = window;
  auto lines = exchange(request);
  // Everything but the last line is an event; the list is replaced on each call, not added to.
  last_events_.assign(lines.begin(), lines.end() - 1);
  return lines.back();
}

std::string error_of(const Json& answer) {
  if (!answer.contains("error")) return "<not an error: " + to_compact_json(answer) + ">";
  return answer["error"].get<std::string>();
}

}  // namespace quorin::test
