// Handlers whose subsystem has not landed yet answer a clear failure. Each subsystem removes its
// lines here when it defines its handlers.
#include "lib/handlers.h"

namespace quorin::commands {
namespace {
AppError not_built() { return AppError::message("this command is not available in this build yet"); }
}  // namespace

Result<Json> save_pdf(AppHandle&, const Text&, const Text&) { return not_built(); }

}  // namespace quorin::commands
