#include "console/wizards/console_browse_launcher.h"

#include "console/config/action_store.h"
#include "console/config/console_model.h"
#include "console/elements/element_geometry.h"
#include "console/wizards/action_graph_wizard.h"
#include "console/wizards/edit_script_pages.h"
#include "console/wizards/edit_wizard.h"
#include "platform/ui.h"

namespace console {

namespace {

ConsoleBrowseLauncher &launcher() {
  static ConsoleBrowseLauncher l;
  return l;
}

const char *typeName(int32_t type) {
  static const char *names[4] = {"Lines", "Host Circle", "Sound", "Text"};
  return type >= 0 && type < 4 ? names[type] : "";
}

// The SNMP object (kind 1) and counter (kind 2) browse sheets: the page
// hands its result to a window of the editor's, which sets the field.
bool runBrowseSheet(CListEditExt &editor, const BrowseRequest &request) {
  QObject receiver;
  const platform::ui::WindowHandle owner =
      platform::ui::registerWindow(&receiver, [&editor](platform::ui::WindowMessage &m) -> intptr_t {
        if (m.number() == wizards::MsgBrowseResultText && m.lParam() != 0)
          editor.SetEditorText(reinterpret_cast<const char *>(m.lParam()));
        return 0;
      });
  int result = 0;
  if (request.Kind == 1) {
    wizards::CWizSNMP sheet(&editor, request.FirstName, request.SecondName, request.FirstNumber, owner);
    result = sheet.exec();
  } else {
    wizards::CWizPerBrowser sheet(&editor, request.FirstName, request.FirstNumber, owner);
    result = sheet.exec();
  }
  platform::ui::unregisterWindow(owner);
  return result == QDialog::Accepted;
}

}  // namespace

bool ConsoleBrowseLauncher::Browse(CListEditExt &editor, const BrowseRequest &request) {
  if (request.Kind == 1 || request.Kind == 2) return runBrowseSheet(editor, request);
  // The script target wizard: the row's host and target.
  if (request.Kind == 4) return wizards::RunScriptBrowseWizard(editor, request.FirstName, request.FirstNumber);
  if (request.Kind != 8) return fileBrowseLauncher().Browse(editor, request);
  // The front-end action wizard on the action at index FirstNumber; the
  // field then shows the type, or the text of the part asked for.
  if (!RunFrontEndActionWizard(&editor, request.FirstNumber, request.SecondNumber)) return false;
  const auto &entries = config::Model().NotificGraphics.Entries;
  if (request.FirstNumber < 0 || request.FirstNumber >= static_cast<int32_t>(entries.size())) return true;
  const config::NotificGraphicEntry &e = entries[static_cast<size_t>(request.FirstNumber)];
  std::string text = typeName(e.Type);
  if (request.SecondNumber >= 0 && request.SecondNumber < 4) {
    // Parts 0 OK, 1 Critical, 2 Warning, 3 Unknown of a text action.
    const auto *t = std::get_if<config::TextAction>(&e.Data);
    const int state[4] = {config::kStateOk, config::kStateCritical, config::kStateWarning, config::kStateUnknown};
    text = t != nullptr ? elements::StripHtmlTags(t->States[static_cast<size_t>(state[request.SecondNumber])].Text) : "";
  }
  editor.SetEditorText(text);
  return true;
}

void InstallConsoleBrowseLauncher() {
  if (&gridBrowseLauncher() == &fileBrowseLauncher()) SetGridBrowseLauncher(&launcher());
}

void UninstallConsoleBrowseLauncher() {
  if (&gridBrowseLauncher() == &launcher()) SetGridBrowseLauncher(nullptr);
}

}  // namespace console
