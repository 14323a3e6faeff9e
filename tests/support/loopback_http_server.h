#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (never any other address) for tests of the image download.
// Each route answers one request; the connection is closed afterwards.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorin::test {

class LoopbackHttpServer {
 public:
  // Writes the whole response to the socket; `stopping` becomes true when the server shuts down.
  struct Connection {
    int fd;
    LoopbackHttpServer& server;
    bool send(const std::string& bytes) const;
    // Waits up to `seconds`, returning early when the server stops.
    void pause(int seconds) const;
  };
  using Handler = std::function<void(const Connection&)>;

  LoopbackHttpServer();
  ~LoopbackHttpServer();
  void route(const std::string& path, Handler handler);
  std::string url(const std::string& path) const;

  static std::string response(int status, const std::string& body,
                              const std::string& extra_headers = "");

 private:
  void serve();
  int listener_ = -1;
  int port_ = 0;
  std::map<std::string, Handler> routes_;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable stop_cv_;
  std::atomic<bool> stopping_{false};
};

}  // namespace quorin::test
