#pragma once
// Runs build/command-driver as a child process and talks to it line by line.

#include <string>
#include <vector>

#include "core/json.h"

namespace quorin::test {

class DriverClient {
 public:
  // Starts the driver with the current environment (XDG_DATA_HOME from TempHome) and extra
  // arguments.
  explicit DriverClient(std::vector<std::string> args = {});
  // The driver started by a launcher program found on PATH (such as setpriv or prlimit, with
  // their arguments), which runs the driver as its last arguments.
  DriverClient(std::vector<std::string> launcher, std::vector<std::string> args);
  ~DriverClient();
  DriverClient(const DriverClient&) = delete;
  DriverClient& operator=(const DriverClient&) = delete;

  // Sends one request and returns every line up to and including its answer.
  std::vector<Json> exchange(const Json& request);
  // Sends a command without waiting for its answer (a test may kill the driver meanwhile).
  void send(const std::string& command, const Json& args);
  // The same with the request's text as it is sent (for requests a Json value cannot hold).
  std::vector<Json> exchange_line(const std::string& request);
  // Sends a command and returns only its answer line.
  Json call(const std::string& command, const Json& args = Json::object(),
            const std::string& window = "main");
  // The events printed before the last answer.
  const std::vector<Json>& last_events() const { return last_events_; }
  int pid() const { return pid_; }

 private:
  std::string read_line();
  int pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
  std::vector<Json> last_events_;
};

// {"ok":false,"error":TEXT} → TEXT; fails the test if the answer is not an error.
std::string error_of(const Json& answer);

}  // namespace quorin::test
