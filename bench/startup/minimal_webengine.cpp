// The reference for the start-up benchmarks: the least a Qt WebEngine program does to show a page.
// Given a file, it shows that file's HTML instead (the frame benchmark's static copy of the frame).
#include <QApplication>
#include <QFile>
#include <QWebEngineView>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString html = QStringLiteral("<!doctype html><title>minimal</title><p>QuorinNoteEditor</p>");
  if (const QStringList args = QApplication::arguments(); args.size() > 1) {
    QFile file(args[1]);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
      return 1;
    }
    html = QString::fromUtf8(file.readAll());
  }
  QWebEngineView view;
  view.resize(1200, 760);
  view.setHtml(html);
  view.show();
  return app.exec();
}
