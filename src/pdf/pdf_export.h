#pragma once
// The PDF export's fixed rules: which file names it writes, its page layout and its temporary file.

#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "library/outside_temporaries.h"

namespace quorin {

inline constexpr std::string_view kPdfExportBusy = "另一个窗口正在导出 PDF，请稍后重试";
inline constexpr std::string_view kPdfNeedsPdfName = "请选择 .pdf 文件";
inline constexpr std::string_view kPdfPrintFailed = "PDF 生成失败或已取消";
inline constexpr std::string_view kPdfNotValid = "系统没有生成有效 PDF";

// True when the text after the name's last "." is "pdf" in any letter case. A name without a
// ".", or whose only "." is its first character (".pdf"), has no extension.
bool has_pdf_extension(std::string_view file_name);

// A4 portrait, margins 18 mm top and bottom and 16 mm left and right, backgrounds printed, no
// header or footer line.
PdfPageLayout pdf_page_layout();

// ".jqv-pdf-<uuid>.pdf", a fresh name for the file the web view prints into.
std::string new_pdf_temp_name();

}  // namespace quorin
