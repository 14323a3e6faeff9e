// Printing a window's page to a PDF file for save_pdf, on the event loop.
//
// The watcher of one print is a child of the page: when the page goes away mid-print the watcher
// goes with it and drops the completion uncalled, which ends the waiting command and clears the
// export's busy state.

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QWebEngineSettings>

#include "shell/shell_app.h"
#include "shell/shell_window.h"

namespace quorin::shell {

Status ShellApp::print_window_to_pdf(const std::string& window, const std::filesystem::path& file,
                                     const PdfPageLayout& layout, PdfPrintDone done) {
  QString path = QString::fromStdString(file.string());
  return run_on_main_thread(window, [path, layout, done = std::move(done)](ShellWindow& target) {
    QWebEnginePage& page = *target.page();
    // Chromium's PDF printing never adds a header or footer line.
    page.settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds,
                                  layout.print_backgrounds);
    QPageSize size(QSizeF(layout.width_mm, layout.height_mm), QPageSize::Millimeter, QString(),
                   QPageSize::FuzzyMatch);
    QMarginsF margins(layout.margin_left_mm, layout.margin_top_mm, layout.margin_right_mm,
                      layout.margin_bottom_mm);
    QPageLayout page_layout(size, QPageLayout::Portrait, margins, QPageLayout::Millimeter);

    auto* watcher = new QObject(&page);
    QObject::connect(&page, &QWebEnginePage::pdfPrintingFinished, watcher,
                     [watcher, path, done](const QString& finished, bool success) {
                       if (finished != path) return;
                       watcher->deleteLater();
                       done(success);
                     });
    page.printToPdf(path, page_layout);
  });
}

}  // namespace quorin::shell
