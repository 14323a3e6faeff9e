// The tray icon on QSystemTrayIcon. The shell holds at most one, with the id kTrayIconId as its
// object name; it lives on the event loop and goes with the application.

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "shell/shell_app.h"
#include "app/tray.h"

namespace quorin::shell {
namespace {

AppError tray_error(std::string_view prefix, const std::string& why) {
  return AppError::message(std::string(prefix) + why);
}

}  // namespace

QSystemTrayIcon* ShellApp::tray_icon() const { return tray_.data(); }

// A call that fails on the loop counts as no tray host, so the caller gets a plain yes or no.
bool ShellApp::has_tray_host() {
  auto available =
      on_loop<bool>([]() -> Result<bool> { return QSystemTrayIcon::isSystemTrayAvailable(); });
  return available.ok() && *available;
}

bool ShellApp::has_tray_icon() {
  auto exists = on_loop<bool>([this]() -> Result<bool> { return !tray_.isNull(); });
  return exists.ok() && *exists;
}

// The texts are copied into the closure that runs on the loop. With an icon already there the call
// succeeds and changes nothing, so new texts need remove_tray_icon first.
Status ShellApp::create_tray_icon(const TrayMenuTexts& texts) {
  return on_loop<void>([this, texts]() -> Status {
    if (tray_) return {};
    QImage image(QStringLiteral(":/shell/tray-icon.png"));
    // Both refusals come before the first allocation, so they leave nothing to free.
    if (image.isNull()) return tray_error(kTrayImageFailed, "内置的托盘图标无法解码");
    if (!QSystemTrayIcon::isSystemTrayAvailable())
      return tray_error(kTrayCreateFailed, "桌面没有系统托盘");

    // The menu starts without a parent, and setContextMenu does not take ownership; the destroyed
    // connection below ties its life to the icon's.
    auto* menu = new QMenu();
    auto add_item = [this, menu](std::string_view id, const std::string& text) {
      QAction* action = menu->addAction(QString::fromStdString(text));
      action->setObjectName(QString::fromUtf8(id.data(), static_cast<int>(id.size())));
      // The handler runs long after this call, so it keeps its own string, not the view.
      connect(action, &QAction::triggered, this,
              [this, item = std::string(id)] { on_menu_event(*this, item); });
    };
    add_item(kTrayShowItem, texts.show);
    menu->addSeparator();
    add_item(kTrayQuitItem, texts.quit);

    auto* icon = new QSystemTrayIcon(QIcon(QPixmap::fromImage(image)), this);
    icon->setObjectName(
        QString::fromUtf8(kTrayIconId.data(), static_cast<int>(kTrayIconId.size())));
    icon->setToolTip(QString::fromUtf8(kTrayTooltip.data(), static_cast<int>(kTrayTooltip.size())));
    icon->setContextMenu(menu);
    connect(icon, &QObject::destroyed, menu, &QObject::deleteLater);
    // A left click toggles "main"; the menu opens on a right click only.
    connect(icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::Trigger) on_tray_left_click(*this);
            });
    icon->show();
    tray_ = icon;
    return {};
  });
}

void ShellApp::remove_tray_icon() {
  (void)on_loop<void>([this]() -> Status {
    if (tray_) {
      tray_->hide();
      // Deleting the icon emits destroyed, which queues the menu for deletion once control is back
      // in the event loop. tray_ is not reset by hand: as a guarded pointer it turns null with the
      // object, so a later create builds a new icon.
      delete tray_.data();
    }
    return {};
  });
}

}  // namespace quorin::shell
