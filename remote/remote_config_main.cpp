// RemoteConfig: edits the remote agent's settings, then ends.
#include <QApplication>

#include "remote/remote_config.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("RemoteConfig");
  remote::CRemoteConfigDlg dialog;
  dialog.exec();
  return 0;
}
