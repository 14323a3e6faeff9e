// Handlers whose subsystem has not landed yet answer a clear failure. Each subsystem removes its
// lines here when it defines its handlers.
#include "lib/handlers.h"

namespace quorin::commands {
namespace {
AppError not_built() { return AppError::message("this command is not available in this build yet"); }
}  // namespace

Result<Json> create_note(const Text&, const OptText&) { return not_built(); }
Result<Json> copy_note_draft(const Text&, const Text&, const Text&) { return not_built(); }
Result<Json> create_notebook(const OptText&, const OptText&) { return not_built(); }
Result<Json> rename_note(const CommandContext&, const Text&, const Text&) { return not_built(); }
Result<Json> rename_notebook(const CommandContext&, const Text&, const Text&) { return not_built(); }
Result<Json> move_note(const CommandContext&, const Text&, const Text&) { return not_built(); }
Result<Json> move_notebook(const CommandContext&, const Text&, const OptText&, const OptText&) { return not_built(); }
Result<Json> reorder_notebooks(const OptText&, const TextList&) { return not_built(); }
Result<Json> reorder_notes(const Text&, const TextList&) { return not_built(); }
Result<Json> set_notebook_icon(const Text&, const Text&) { return not_built(); }
Result<Json> set_notebook_color(const Text&, const OptText&) { return not_built(); }
Result<Json> set_notebook_appearance(const Text&, const Text&, const OptText&) { return not_built(); }
Result<Json> set_note_icon(const Text&, const Text&) { return not_built(); }
Result<Json> set_note_color(const Text&, const OptText&) { return not_built(); }
Result<Json> set_note_appearance(const Text&, const Text&, const OptText&) { return not_built(); }
Result<Json> move_note_to_trash(const Text&) { return not_built(); }
Result<Json> move_notebook_to_trash(const Text&) { return not_built(); }
Result<Json> list_trash() { return not_built(); }
Result<Json> restore_trash_item(const Text&) { return not_built(); }
Result<Json> permanently_delete_trash_item(const Text&) { return not_built(); }
Result<Json> empty_trash() { return not_built(); }
Result<Json> search_notes(const Text&) { return not_built(); }
Result<Json> transfer_library(const Text&, const TextList&, const OptText&) { return not_built(); }
Result<Json> save_pdf(AppHandle&, const Text&, const Text&) { return not_built(); }

}  // namespace quorin::commands
