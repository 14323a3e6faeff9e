#include "library/image_download.h"

#include <curl/curl.h>

#include <memory>

#include "platform/platform.h"

namespace quorin {
namespace {

// libcurl is loaded at the first download instead of being linked: with the TLS, directory and
// SSH libraries it pulls in, linking it cost every start of the program tens of milliseconds
// before main.
struct CurlApi {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* handle);
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* handle);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
  const char* (*easy_strerror)(CURLcode code);
};

template <class F>
bool find_function(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(platform::shared_library_symbol(library, name));
  return function != nullptr;
}

// Loaded and initialised once (curl's own initialisation is not thread-safe; downloads run on
// the blocking pool); null when the library cannot be loaded.
const CurlApi* curl_api() {
  static const CurlApi* api = []() -> const CurlApi* {
    static CurlApi loaded;
    void* library = platform::load_shared_library("libcurl.so.4");
    if (!library) return nullptr;
    const bool found = find_function(library, "curl_global_init", loaded.global_init) &&
                       find_function(library, "curl_easy_init", loaded.easy_init) &&
                       find_function(library, "curl_easy_cleanup", loaded.easy_cleanup) &&
                       find_function(library, "curl_easy_setopt", loaded.easy_setopt) &&
                       find_function(library, "curl_easy_perform", loaded.easy_perform) &&
                       find_function(library, "curl_easy_getinfo", loaded.easy_getinfo) &&
                       find_function(library, "curl_easy_strerror", loaded.easy_strerror);
    if (!found || loaded.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &loaded;
  }();
  return api;
}

struct Transfer {
  std::string body;
  size_t max_body = 0;
  bool cut = false;  // stopped on purpose at max_body
  bool head_done = false;  // the final response's head is complete: what follows is the body
  CURL* handle = nullptr;
  const CurlApi* curl = nullptr;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  std::string_view line(data, bytes);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    transfer->curl->easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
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

// The failures a user meets most are told in the interface's own texts (the page translates
// them); any other keeps curl's.
std::string reason(const CurlApi& curl, CURL* handle, CURLcode code, const char* buffer) {
  switch (code) {
    case CURLE_HTTP_RETURNED_ERROR: {
      long status = 0;
      curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
      return "服务器返回 HTTP " + std::to_string(status);
    }
    case CURLE_TOO_MANY_REDIRECTS:
      return "重定向次数过多";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "无法解析主机名";
    case CURLE_COULDNT_CONNECT:
      return "无法连接服务器";
    case CURLE_OPERATION_TIMEDOUT:
      return "下载超时";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return "不支持的图片地址";
    default:
      return buffer[0] != '\0' ? std::string(buffer) : std::string(curl.easy_strerror(code));
  }
}

}  // namespace

Result<std::string> download_image(std::string_view url, const DownloadLimits& limits) {
  const std::string failed = "图片下载失败: ";
  // Curl takes the address as a C string; a NUL would silently cut it to another address.
  if (url.find('\0') != std::string_view::npos)
    return AppError::message(failed + "图片地址包含 NUL 字符");
  const CurlApi* api = curl_api();
  if (!api) return AppError::message(failed + "无法加载 HTTP 客户端（libcurl.so.4）");
  std::unique_ptr<CURL, void (*)(CURL*)> curl(api->easy_init(), api->easy_cleanup);
  if (!curl) return AppError::message(failed + "无法启动 HTTP 客户端");

  std::string address(url);
  Transfer transfer;
  transfer.handle = curl.get();
  transfer.curl = api;
  transfer.max_body = limits.max_body;
  char error[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  api->easy_setopt(h, CURLOPT_URL, address.c_str());
  api->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  api->easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects);
  api->easy_setopt(h, CURLOPT_PROXY, "");  // ignores the proxy variables of the environment
  api->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.overall.count()));
  api->easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  api->easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  api->easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  api->easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  api->easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  api->easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

  CURLcode code = api->easy_perform(h);
  if (code == CURLE_WRITE_ERROR && transfer.cut) return std::move(transfer.body);
  if (code == CURLE_OK) return std::move(transfer.body);
  if (transfer.head_done && code != CURLE_HTTP_RETURNED_ERROR)
    return AppError::message(reason(*api, h, code, error));
  return AppError::message(failed + reason(*api, h, code, error));
}

}  // namespace quorin
