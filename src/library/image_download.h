#pragma once
// The back end's only network access: fetching an image whose web address the user inserted.
// One GET with no headers of our own and no proxy, http and https only (for every redirect too),
// at most 5 redirects, 20 seconds overall. The body is read up to one byte past the image limit,
// so a larger image is recognised without reading the rest.

#include <chrono>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace quorin {

struct DownloadLimits {
  std::chrono::milliseconds overall{20000};
  long max_redirects = 5;
  size_t max_body = 20971521;
};

// The body's first bytes (at most limits.max_body). A failed request or a status of 400 or more
// is "图片下载失败: <reason>"; a failure while the body is read is the reason alone.
Result<std::string> download_image(std::string_view url, const DownloadLimits& limits = {});

}  // namespace quorin
