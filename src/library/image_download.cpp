#include "library/image_download.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace quorin {
namespace {

struct Transfer {
  std::string body;
  size_t max_body = 0;
  bool cut = false;           // stopped on purpose at max_body
  bool head_done = false;  // the final response's head is complete: what follows is the body
  CURL* handle = nullptr;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  std::string_view line(data, bytes);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    // A redirect's head is followed by the next request, not by the body we read.
    if (status < 300 || status > 399) transfer->head_done = true;
  }
  return bytes;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  size_t room = transfer->max_body - transfer->body.size();
  if (bytes >= room) {
    transfer->body.append(data, room);
    transfer->cut = true;
    return 0;  // stops the transfer; the rest of the body is never read
  }
  transfer->body.append(data, bytes);
  return bytes;
}

// Curl's own initialisation is not thread-safe; downloads run on the blocking pool.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string reason(CURLcode code, const char* buffer) {
  return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

}  // namespace

Result<std::string> download_image(std::string_view url, const DownloadLimits& limits) {
  const std::string failed = "图片下载失败: ";
  // Curl takes the address as a C string; a NUL would silently cut it to another address.
  if (url.find('\0') != std::string_view::npos) return AppError::message(failed + "URL contains a NUL character");
  init_curl_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return AppError::message(failed + "could not start the HTTP client");

  std::string address(url);
  Transfer transfer;
  transfer.handle = curl.get();
  transfer.max_body = limits.max_body;
  char error[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // ignores the proxy variables of the environment
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.overall.count()));
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

  CURLcode code = curl_easy_perform(h);
  if (code == CURLE_WRITE_ERROR && transfer.cut) return std::move(transfer.body);
  if (code == CURLE_OK) return std::move(transfer.body);
  if (transfer.head_done && code != CURLE_HTTP_RETURNED_ERROR) return AppError::message(reason(code, error));
  return AppError::message(failed + reason(code, error));
}

}  // namespace quorin
