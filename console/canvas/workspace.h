// CWorkspace: the canvas window of one workspace, as the view creates and
// addresses it. This is the least the view needs: a child window with its
// own window handle, the workspace number, the stored canvas settings and
// its background colour. Elements, graphs and drawing come with the canvas
// window itself; until then the canvas shows its background only.
//
// The per-workspace window class "Workspace%i" with its background brush
// has no Qt counterpart: the background colour lives in the widget.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QWidget>

#include "console/config/workspace_store.h"
#include "platform/ui.h"

class CWorkspace : public QWidget {
 public:
  CWorkspace(int32_t number, QWidget *parent);
  ~CWorkspace() override;

  int32_t Number() const { return number_; }
  platform::ui::WindowHandle Window() const { return window_; }

  // The record's canvas settings (colours, size, modes, fonts, defaults,
  // title, background picture).
  void ApplySettings(const config::WorkspaceStoreRecord &record);
  const config::WorkspaceStoreRecord &Settings() const { return settings_; }
  int32_t SettingModeOffWorkspace() const { return settings_.SettingModeOffWorkspace; }
  int32_t SettingModeOffViewers() const { return settings_.SettingModeOffViewers; }

  const std::string &Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  // The background colour (COLORREF 0x00BBGGRR).
  uint32_t BackColor() const { return backColor_; }
  void SetBackColor(uint32_t color);

  // Times MsgWorkspaceClosing reached the window.
  int ClosingNotices() const { return closingNotices_; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  intptr_t onMessage(platform::ui::WindowMessage &message);
  int32_t number_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  config::WorkspaceStoreRecord settings_;
  std::string title_;
  uint32_t backColor_ = 0x00FFFFFF;
  int closingNotices_ = 0;
};
