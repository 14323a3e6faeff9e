/*
 * Tests a file name's ending, fills in the fixed print layout and builds a fresh temporary name;
 * the functions share no state and need no order of calls.
 */
#include "pdf/pdf_export.h"

#include "core/uuid.h"

namespace quorin {

bool has_pdf_extension(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = file_name.substr(dot + 1);
  if (extension.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    char c = extension[i];
    // Folds only A to Z, whatever the locale: for "F", 70 - 65 + 97 gives 102, which is "f".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "pdf"[i]) return false;
  }
  return true;
}

PdfPageLayout pdf_page_layout() {
  PdfPageLayout layout;
  layout.width_mm = 210;
  layout.height_mm = 297;
  layout.margin_top_mm = 18;
  layout.margin_bottom_mm = 18;
  layout.margin_left_mm = 16;
  layout.margin_right_mm = 16;
  layout.print_backgrounds = true;
  layout.print_header_footer = false;
  return layout;
}

std::string new_pdf_temp_name() { return std::string(kPdfTempPrefix) + new_uuid_v4() + ".pdf"; }

}  // namespace quorin
