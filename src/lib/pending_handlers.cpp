// Handlers whose subsystem has not landed yet answer a clear failure. Each subsystem removes its
// lines here when it defines its handlers.
#include "lib/handlers.h"

namespace quorin::commands {
namespace {
[[maybe_unused]] AppError not_built() { return AppError::message("this command is not available in this build yet"); }
}  // namespace


}  // namespace quorin::commands
