/*
 * Answers HTTP requests over real sockets: an accept thread hands each connection to a worker,
 * which reads the request head, finds the path in `routes_` and runs its handler. The destructor
 * sets `stopping_`, wakes paused handlers and joins the threads before it closes the listener.
 * `routes_` has no lock, so add routes before the first request arrives.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace quorin::test {

bool LoopbackHttpServer::Connection::send(const std::string& bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    // One call may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void LoopbackHttpServer::Connection::pause(int seconds) const {
  std::unique_lock lock(server.mutex_);
  server.stop_cv_.wait_for(lock, std::chrono::seconds(seconds),
                           [&] { return server.stopping_.load(); });
}

LoopbackHttpServer::LoopbackHttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 16);
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    // Without the lock, the notification could fall between a pausing handler's check and its
    // sleep and be lost.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  // The acceptor adds to `workers_`, so it must end before that list is walked.
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  ::close(listener_);
}

void LoopbackHttpServer::route(const std::string& path, Handler handler) {
  routes_[path] = std::move(handler);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LoopbackHttpServer::response(int status, const std::string& body,
                                         const std::string& extra_headers) {
  return "HTTP/1.1 " + std::to_string(status) +
         " Status\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
         extra_headers + "\r\n" + body;
}

void LoopbackHttpServer::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 100 ms limit lets the loop notice `stopping_` without a new connection.
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    workers_.emplace_back([this, fd] {
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      // "GET /a.png HTTP/1.1" gives start 4 and the path "/a.png".
      size_t start = request.find(' ') + 1;
      std::string path = request.substr(start, request.find(' ', start) - start);
      Connection connection{fd, *this};
      auto it = routes_.find(path);
      if (it != routes_.end())
        it->second(connection);
      else
        connection.send(response(404, "not found"));
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    });
  }
}

}  // namespace quorin::test
