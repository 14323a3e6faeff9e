#pragma once
// One running program per library: the first process holds a lock file and listens on a local
// socket; a later start asks it to bring its main window forward and exits, so two processes never
// work on one data folder. The names derive from the data folder's path, in the user's runtime
// folder.

#include <QLocalServer>
#include <QLockFile>
#include <functional>
#include <memory>

namespace quorin::shell {

class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();

  // True when this process is the one instance. Otherwise the running one has been asked to show
  // its main window.
  bool acquire();

  // Called on the event loop whenever a later start knocks.
  void on_knock(std::function<void()> show);

 private:
  QString lock_path_;
  QString socket_path_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
  std::function<void()> show_;
};

}  // namespace quorin::shell
