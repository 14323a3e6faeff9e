// save_pdf: prints the calling window's page into a PDF file that did not exist before.
//
// Threads: the command body runs on the blocking pool and waits there, without a deadline, for
// the one outcome of the print. The print itself is handed to the event loop
// (AppHandle::print_window_to_pdf), whose completion only reports whether the web view wrote the
// file; the checks, the flush and the link run back here, so the event loop never waits on disk.
//
// One export runs at a time in the whole process. The busy flag is taken by an atomic exchange
// and given back by a guard on every way out of the body, so it is clear before the reply leaves.
// The temporary file lives beside the destination and is removed on every way out as well; the
// destination is created only as a hard link, which never replaces anything.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "pdf/pdf_commands.h"
#include "pdf/pdf_export.h"
#include "platform/platform.h"
#include "transfer/targets.h"

namespace quorin::commands {
namespace {

std::atomic<bool> g_pdf_export_busy{false};

class ExportSlot {
 public:
  ExportSlot() : taken_(!g_pdf_export_busy.exchange(true)) {}
  ~ExportSlot() {
    if (taken_) g_pdf_export_busy.store(false, std::memory_order_release);
  }
  ExportSlot(const ExportSlot&) = delete;
  ExportSlot& operator=(const ExportSlot&) = delete;
  bool taken() const { return taken_; }

 private:
  bool taken_;
};

// The one outcome of a print, passed from the event loop to the waiting body. When the last copy
// of the completion is destroyed without a call (its window went away), the wait ends as closed.
class PrintOutcome {
 public:
  void report(bool printed) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!printed_) printed_ = printed;
    changed_.notify_all();
  }
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // The reported outcome, or none when the channel closed first.
  std::optional<bool> wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return printed_.has_value() || closed_; });
    return printed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<bool> printed_;
  bool closed_ = false;
};

// Shared by every copy of the completion; its end closes the channel.
struct OutcomeSender {
  explicit OutcomeSender(std::shared_ptr<PrintOutcome> outcome) : outcome(std::move(outcome)) {}
  ~OutcomeSender() { outcome->close(); }
  std::shared_ptr<PrintOutcome> outcome;
};

class TemporaryFile {
 public:
  explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The web view reported a written file: it must be a PDF, it is flushed, then linked into place.
Status publish_printed_file(const fs::path& temporary, const fs::path& destination) {
  QUORIN_ASSIGN(platform::ExistingFile file, platform::ExistingFile::open_read_write(temporary));
  QUORIN_ASSIGN(std::string head, file.read_exact(5));
  if (head != "%PDF-") return AppError::message(std::string(kPdfNotValid));
  QUORIN_TRY(file.sync());
  QUORIN_TRY(file.close());
  return platform::hard_link(temporary, destination);
}

}  // namespace

Result<Json> save_pdf(AppHandle& app, const Text& window, const Text& destination) {
  ExportSlot slot;
  if (!slot.taken()) return AppError::message(std::string(kPdfExportBusy));
  QUORIN_ASSIGN(fs::path target, validate_export_target(destination));
  if (!has_pdf_extension(target.filename().string())) return AppError::message(std::string(kPdfNeedsPdfName));

  TemporaryFile temporary(target.parent_path() / new_pdf_temp_name());
  auto outcome = std::make_shared<PrintOutcome>();
  PdfPrintDone done = [sender = std::make_shared<OutcomeSender>(outcome)](bool printed) {
    sender->outcome->report(printed);
  };
  QUORIN_TRY(app.print_window_to_pdf(window, temporary.path(), pdf_page_layout(), std::move(done)));

  std::optional<bool> printed = outcome->wait();
  if (!printed) return AppError::message("receiving on a closed channel");
  if (!*printed) return AppError::message(std::string(kPdfPrintFailed));
  QUORIN_TRY(publish_printed_file(temporary.path(), target));
  return Json(nullptr);
}

}  // namespace quorin::commands
