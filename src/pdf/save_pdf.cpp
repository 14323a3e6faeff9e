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
#include <future>
#include <memory>

#include "library/temporary_path.h"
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

// The web view reported a written file: it must be a PDF, it is flushed, then linked into place.
Status publish_printed_file(const fs::path& temporary, const fs::path& destination) {
  QUORIN_ASSIGN(platform::ExistingFile file, platform::ExistingFile::open_read_write(temporary));
  QUORIN_ASSIGN(std::string head, file.read_exact(5));
  if (head != "%PDF-") return AppError::message(std::string(kPdfNotValid));
  // The web view writes it for its owner only; a file made to be shared follows the umask, as
  // every other file the program writes does.
  QUORIN_TRY(file.use_default_mode());
  QUORIN_TRY(file.sync());
  QUORIN_TRY(file.close());
  return platform::hard_link(temporary, destination);
}

}  // namespace

Result<Json> save_pdf(AppHandle& app, const Text& window, const Text& destination) {
  ExportSlot slot;
  if (!slot.taken()) return AppError::message(std::string(kPdfExportBusy));
  QUORIN_ASSIGN(fs::path target, validate_export_target(destination));
  if (!has_pdf_extension(target.filename().string()))
    return AppError::message(std::string(kPdfNeedsPdfName));

  QUORIN_ASSIGN(TemporaryPath temporary,
                TemporaryPath::outside(target.parent_path() / new_pdf_temp_name()));
  // Only the copies of the completion hold the promise: when the last one goes without a call (its
  // window went away), the promise breaks and the wait ends.
  auto outcome = std::make_shared<std::promise<bool>>();
  std::future<bool> printed = outcome->get_future();
  PdfPrintDone done = [outcome = std::move(outcome)](bool ok) {
    try {
      outcome->set_value(ok);
    } catch (const std::future_error&) {  // a second report: the first one counts
    }
  };
  QUORIN_TRY(app.print_window_to_pdf(window, temporary.path(), pdf_page_layout(), std::move(done)));

  bool written = false;
  try {
    written = printed.get();
  } catch (const std::future_error&) {
    return AppError::message("receiving on a closed channel");
  }
  if (!written) return AppError::message(std::string(kPdfPrintFailed));
  QUORIN_TRY(publish_printed_file(temporary.path(), target));
  return Json(nullptr);
}

}  // namespace quorin::commands
