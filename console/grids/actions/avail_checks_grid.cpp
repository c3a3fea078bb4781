#include "console/grids/actions/avail_checks_grid.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>
#include <filesystem>

#include "console/grids/grid_header_ctrl.h"
#include "console/helpers/script_files.h"
#include "core/app_state.h"
#include "core/targets.h"
#include "platform/layout.h"

namespace console {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGrey = 0xCCCCCC;
constexpr uint32_t kNoRowColour = 0xFFFFFFFEu;  // a check-free colour no row has

// The sort every script picker shares: column and direction (0 ascending).
struct SharedSort {
  int Column = 0;
  int Direction = 0;
};
SharedSort &sharedSort() {
  static SharedSort sort;
  return sort;
}

std::string lowerText(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool containsNoCase(const std::string &text, const char *word) { return lowerText(text).find(word) != std::string::npos; }

const std::string &field(const ScriptInfoRecord &r, int column) {
  switch (column) {
    case 1: return r.Language;
    case 2: return r.OS;
    case 3: return r.Description;
    case 4: return r.FailureCause;
    default: return r.File;
  }
}

// The sub-folders of a script folder of the home folder and the files of
// each, in name order: the shipped ones with the operator's, a name once.
std::vector<std::pair<std::string, std::vector<std::string>>> scriptFiles(const std::string &home,
                                                                          const std::string &relative) {
  std::vector<std::pair<std::string, std::vector<std::string>>> found;
  for (const std::string &sub : platform::paths::homeAndShippedNames(home, relative, true))
    found.emplace_back(sub, platform::paths::homeAndShippedNames(home, relative + "/" + sub, false));
  return found;
}

QPixmap documentImage() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QColor(40, 40, 40));
  p.setBrush(Qt::white);
  p.drawRect(3, 1, 9, 13);
  for (int y = 4; y <= 11; y += 2) p.drawLine(5, y, 10, y);
  return pixmap;
}

}  // namespace

std::string ScriptFailureCause(const ScriptCauseInput &in) {
  std::string cause;
  if (!in.LanguageInstalled && !in.SkipLanguageCheck)
    cause += "*Script Language '" + in.Language + "' is required, but is not present on this computer.\n";
  if (in.WorkspaceWizard) {
    const std::pair<uint32_t, const char *> findings[] = {
        {kScriptNoDescription, "*No Description Info found.\n"},
        {kScriptArgumentRequired, "*InArgs found that cannot be supplied by the Workspace Wizard.\n"},
        {kScriptUnixOnly, "*Op-System implies the script must be run remotely.\n"},
        {kScriptFirstOutputNotAlarmState, "*OutArg0 not suitable for Workspace Wizard.\n"},
        {kScriptNoOutputs, "*No OutArgs defined. "},
        {kScriptNoHostArgument, "*No <Host> InArg, required for Workspace Wizard. "}};
    for (const auto &[bit, text] : findings)
      if ((in.Findings & bit) != 0) cause += text;
  } else if (!in.OutArgs.empty()) {
    const char *word = in.ForAlarm ? "alarm" : "graph";
    const bool suits = std::any_of(in.OutArgs.begin(), in.OutArgs.end(),
                                   [word](const std::string &a) { return containsNoCase(a, word); });
    if (!suits) cause += in.ForAlarm ? "No OutArg suitable for an alarm.\n" : "No OutArg suitable for a graph.\n";
  }
  if (in.TestFailed) cause += "*Script failed test, Error:\n(" + in.TestError + "). ";
  while (!cause.empty() && cause.back() == '\n') cause.pop_back();
  return cause;
}

CAvailChecksGrid::CAvailChecksGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("availChecksGrid");
  const std::pair<const char *, int> columns[] = {
      {"Check", 130}, {"Lang", 80}, {"OP-System", 80}, {"Description", 150}, {"Failure Cause", 120}};
  for (int c = 0; c < 5; ++c) InsertColumn(c, columns[c].first, kLeft, columns[c].second);
  CGridHeaderCtrl *header = UseGridHeader();
  header->setSectionsClickable(true);
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
  std::vector<QPixmap> images;
  const QStyle *s = style();
  images.push_back(s->standardPixmap(QStyle::SP_DirOpenIcon).scaled(16, 16));
  images.push_back(s->standardPixmap(QStyle::SP_DirClosedIcon).scaled(16, 16));
  images.push_back(documentImage());
  images.push_back(s->standardPixmap(QStyle::SP_TrashIcon).scaled(16, 16));
  images.push_back(s->standardPixmap(QStyle::SP_DriveNetIcon).scaled(16, 16));
  SetImageList(images, 16, 16);
  homePath_ = ktcore::state().homePath;
}

std::string CAvailChecksGrid::scriptFolder() const {
  fs::path home(homePath_);
  return (home / relativeFolder()).string();
}

std::string CAvailChecksGrid::relativeFolder() const { return actionScripts_ ? "ScriptsActions" : "ScriptsTargets"; }

void CAvailChecksGrid::ScanScripts(bool forAlarm, bool workspaceWizard, bool skipLanguageCheck, bool actionScripts,
                                   QProgressBar *progress) {
  actionScripts_ = actionScripts;
  SetNoIndent(true);
  // A script that does not suit is greyed with its cause. The New Workspace
  // wizard's list still offers it a check box (the operator may try any
  // script on the hosts found); the other pickers give it none.
  greyTicks_ = workspaceWizard;
  SetCheckFreeRowColor(greyTicks_ ? kNoRowColour : kGrey);
  severalTicks_ = workspaceWizard;
  SetCheckBoxes(true);
  const auto folders = scriptFiles(homePath_, relativeFolder());
  int count = 0;
  for (const auto &folder : folders) count += static_cast<int>(folder.second.size());
  if (progress != nullptr) {
    progress->setRange(0, count);
    progress->show();
    if (parentWidget() != nullptr) parentWidget()->repaint();
  }
  records_.clear();
  if (count > 0) {
    std::vector<std::string> engines;
    ListScriptEngines(engines);
    int done = 0;
    for (const auto &[language, files] : folders) {
      for (const std::string &file : files) {
        // The operator's script, else the shipped one of the name.
        const std::string path =
            platform::paths::shippedFallback((fs::path(scriptFolder()) / language / file).string(), homePath_);
        ScriptHeader header;
        const uint32_t findings = ParseScriptHeader(path, language, header);
        ScriptCauseInput in;
        in.Language = language;
        in.LanguageInstalled = std::find(engines.begin(), engines.end(), language) != engines.end();
        in.SkipLanguageCheck = skipLanguageCheck;
        in.WorkspaceWizard = workspaceWizard;
        in.ForAlarm = forAlarm;
        in.Findings = findings;
        in.OutArgs = header.OutArgs;
        // Action scripts act when they run: only check scripts are tried.
        if (testScripts_ && !actionScripts) {
          std::string file = path, lang = language;
          char error[1024] = {};
          if (CTargets::TestScriptBasic(file.data(), lang.data(), error) != 0) {
            in.TestFailed = true;
            in.TestError = error;
          }
        }
        records_.push_back({file, language, header.OS, header.Description, ScriptFailureCause(in)});
        ++done;
        if (progress != nullptr) {
          progress->setValue(done);
          if (parentWidget() != nullptr) parentWidget()->repaint();
        }
      }
    }
  }
  fillRows();
}

void CAvailChecksGrid::fillRows() {
  const SharedSort sort = sharedSort();
  std::vector<const ScriptInfoRecord *> order;
  for (const ScriptInfoRecord &r : records_) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(), [&sort](const ScriptInfoRecord *a, const ScriptInfoRecord *b) {
    const std::string x = lowerText(field(*a, sort.Column)), y = lowerText(field(*b, sort.Column));
    return sort.Direction == 0 ? x < y : y < x;
  });
  for (const ScriptInfoRecord *r : order) {
    auto *info = new CItemInfo;
    const bool grey = !r->FailureCause.empty();
    info->SetItemText(r->File);
    info->SetImage(2);
    for (const std::string *text : {&r->Language, &r->OS, &r->Description, &r->FailureCause}) {
      if (grey) {
        info->AddSubItemTextColored(*text, kGrey);
      } else {
        info->AddSubItemText(*text);
      }
    }
    if (grey) info->SetItemTextColored(r->File, kGrey);
    InsertRootItem(info);
  }
}

std::vector<const ScriptInfoRecord *> CAvailChecksGrid::RowRecords() const {
  std::vector<const ScriptInfoRecord *> rows;
  for (int row = 0; row < GetItemCount(); ++row) {
    const CItemInfo *info = GetItemInfo(GetTreeItemAt(row));
    for (const ScriptInfoRecord &r : records_)
      if (r.File == info->GetItemText() && r.Language == info->GetSubItem(0)) rows.push_back(&r);
  }
  return rows;
}

int CAvailChecksGrid::GetCheckedCount() const {
  int n = 0;
  for (int row = 0; row < GetItemCount(); ++row) n += GetItemInfo(GetTreeItemAt(row))->GetCheck() != 0 ? 1 : 0;
  return n;
}

std::vector<std::string> CAvailChecksGrid::GetCheckedScriptPath(int n) const {
  std::vector<std::string> paths;
  if (GetItemCount() == 0) return paths;
  std::error_code ec;
  // A shipped script is named by its place in the home folder, as the
  // programs find it there when the operator puts one of the name there.
  const fs::path full = fs::absolute(fs::path(scriptFolder()), ec);
  for (int row = 0; row < GetItemCount() && static_cast<int>(paths.size()) < n; ++row) {
    const CItemInfo *info = GetItemInfo(GetTreeItemAt(row));
    if (info->GetCheck() == 0) continue;
    paths.push_back((full / info->GetSubItem(0) / info->GetItemText()).string());
  }
  return paths;
}

bool CAvailChecksGrid::CheckScriptByName(const std::string &path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return false;
  const std::string file = lowerText(path.substr(slash + 1));
  const std::string before = path.substr(0, slash);
  const size_t prior = before.find_last_of("\\/");
  const std::string language = lowerText(prior == std::string::npos ? before : before.substr(prior + 1));
  for (int row = 0; row < GetItemCount(); ++row) {
    CItemInfo *info = GetItemInfo(GetTreeItemAt(row));
    if (lowerText(info->GetItemText()) != file || lowerText(info->GetSubItem(0)) != language) continue;
    // A greyed script cannot be chosen, but in the New Workspace wizard.
    if (!info->GetSubItem(3).empty() && !greyTicks_) return false;
    info->SetCheck(1);
    SetRowCheck(row, true);
    EnsureVisible(row);
    InvalidateRow(row);
    return true;
  }
  return false;
}

void CAvailChecksGrid::OnColumnClick(int column) {
  SharedSort &sort = sharedSort();
  const int direction = column != sort.Column || sort.Direction != 0 ? 0 : 1;
  sort = {column, direction};
  if (GridHeader() != nullptr) GridHeader()->SetSortColumn(column, direction);
  const std::vector<std::string> ticked = GetCheckedScriptPath(GetCheckedCount());
  DeleteAllTreeItems();
  fillRows();
  for (const std::string &path : ticked) CheckScriptByName(path);
  viewport()->update();
}

void CAvailChecksGrid::mousePressEvent(QMouseEvent *event) {
  // One script at a time, unless several may be ticked: a script being
  // ticked unticks the others.
  std::vector<bool> before;
  for (int row = 0; row < GetItemCount(); ++row) before.push_back(GetRowCheck(row));
  CSuperGridCtrl::mousePressEvent(event);
  if (severalTicks_) return;
  int ticked = -1;
  for (int row = 0; row < GetItemCount() && row < static_cast<int>(before.size()); ++row)
    if (GetRowCheck(row) && !before[static_cast<size_t>(row)]) ticked = row;
  if (ticked < 0) return;
  for (int row = 0; row < GetItemCount(); ++row) {
    if (row == ticked || !GetRowCheck(row)) continue;
    SetRowCheck(row, false);
    GetItemInfo(GetTreeItemAt(row))->SetCheck(0);
    InvalidateRow(row);
  }
}

void CAvailChecksGrid::showEvent(QShowEvent *event) {
  CSuperGridCtrl::showEvent(event);
  if (GridHeader() != nullptr) GridHeader()->SetSortColumn(sharedSort().Column, sharedSort().Direction);
}

int CAvailChecksGrid::GetItemImage(CTreeItem *node) {
  const int32_t image = GetItemInfo(node)->GetImage();
  if (image >= 0) return image;
  if (!HasChildren(node)) return 2;
  return IsCollapsed(node) ? 1 : 0;
}

CItemInfo *CAvailChecksGrid::CopyItemInfo(CItemInfo *info) {
  auto *copy = new CItemInfo;
  copy->CopyFrom(*info);
  return copy;
}

QPixmap CAvailChecksGrid::CreateDragImageFor(int) { return {}; }

void CAvailChecksGrid::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }

void CAvailChecksGrid::mouseDoubleClickEvent(QMouseEvent *event) {
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr || GetItemInfo(node)->GetItemText().find('(') == std::string::npos) return;
  CSuperGridCtrl::mouseDoubleClickEvent(event);
}

}  // namespace console
