// RemoteConfig: edits the remote agent's settings, then ends.
#include <QApplication>

#include "platform/ui_message_box.h"
#include "platform/ui_screen_fit.h"
#include "platform/usage.h"
#include "remote/remote_config.h"

constexpr char kUsage[] =
    "usage: RemoteConfig\n"
    "  Opens the remote agent's settings in a dialog; takes no options.\n";

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  QApplication app(argc, argv);
  QApplication::setApplicationName("RemoteConfig");
  platform::ui::InstallWindowRules();
  remote::CRemoteConfigDlg dialog;
  dialog.exec();
  return 0;
}
