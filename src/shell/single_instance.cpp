#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cstdio>
#include <unistd.h>

#include "library/paths.h"

namespace quorin::shell {
namespace {

QString instance_name() {
  auto data = data_dir();
  std::string key =
      data.ok() ? std::filesystem::weakly_canonical(*data).string() : std::string("no-data-folder");
  QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256)
          .toHex()
          .left(24);
  return QStringLiteral("quorinnote-editor-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest));
}

QString runtime_dir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return dir.isEmpty() ? QDir::tempPath() : dir;
}

bool knock(const QString& socket_path) {
  QLocalSocket socket;
  socket.connectToServer(socket_path);
  if (!socket.waitForConnected(2000)) return false;
  socket.write("show\n");
  socket.waitForBytesWritten(2000);
  socket.waitForReadyRead(2000);  // the running program answers once it has shown its window
  return true;
}

}  // namespace

SingleInstance::SingleInstance() {
  QString base = runtime_dir() + "/" + instance_name();
  lock_path_ = base + ".lock";
  socket_path_ = base + ".sock";
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

bool SingleInstance::acquire() {
  lock_ = std::make_unique<QLockFile>(lock_path_);
  lock_->setStaleLockTime(0);  // a lock whose process is gone is stale at once
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (lock_->tryLock(100)) break;
    // Another process holds it: when it answers, it runs and shows itself.
    if (knock(socket_path_)) {
      std::fprintf(stderr,
                   "already running on this data folder: asked that process to show its window\n");
      return false;
    }
  }
  if (!lock_->isLocked()) {  // held but silent: never work on the same library twice
    std::fprintf(
        stderr,
        "the data folder's lock %s is held by a process that does not answer (lock error %d)\n",
        qPrintable(lock_path_), static_cast<int>(lock_->error()));
    return false;
  }

  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(socket_path_);  // a socket left by a process that crashed
  if (!server_->listen(socket_path_)) return true;  // the program runs; a later start just waits
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->readAll().contains("show")) return;
        if (show_) show_();
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
      });
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  return true;
}

void SingleInstance::on_knock(std::function<void()> show) { show_ = std::move(show); }

}  // namespace quorin::shell
