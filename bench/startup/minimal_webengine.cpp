// The reference for the start-up benchmark: the least a Qt WebEngine program does to show a page.
#include <QApplication>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1200, 760);
  view.setHtml(QStringLiteral("<!doctype html><title>minimal</title><p>QuorinNoteEditor</p>"));
  view.show();
  return app.exec();
}
