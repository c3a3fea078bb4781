// CWorkspace: the edit history. The ring (undo_ring.h) keeps the steps;
// this file gives its steps their effects on the canvas, the store and the
// aquirer app, and answers the history's messages.
#include <QApplication>
#include <QPointer>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/config_keys.h"
#include "platform/registry_edits.h"
#include "console/config/graph_store.h"
#include "console/config/item_records.h"
#include "console/config/store_services.h"
#include "console/config/target_table.h"
#include "console/messages/pane_messages.h"
#include "core/targets.h"
#include "platform/ui_message_box.h"

namespace ui = platform::ui;
using canvas::ItemRef;

namespace {

void announce(ItemRef item) {
  if (config::AquirerSignals *sink = config::storeServices().Signals) {
    config::ItemDirtyChange change;
    (item.IsGraph() ? change.GraphId : change.ElementIndex) = item.Index;
    sink->SignalItemDirty(change);
  }
}

}  // namespace

class CanvasUndoEffects : public canvas::UndoEffects {
 public:
  explicit CanvasUndoEffects(CWorkspace &canvas) : c_(canvas) {}

  std::optional<config::ElementRect> ItemRect(ItemRef item) override {
    if (!c_.itemExists(item)) return std::nullopt;
    return item.IsGraph() ? graph(item.Index).Rect : c_.model_.Elements.Slot(item.Index)->Rect;
  }

  void ApplyRect(ItemRef item, const config::ElementRect &rect) override {
    if (!c_.itemExists(item)) return;
    c_.GrowPageToInclude(rect);
    config::KeyScope scope(nullptr, config::ConfigKeyPaths::Current, true);
    if (item.IsGraph()) {
      graph(item.Index).Rect = rect;
      c_.LayoutGraphWindows();
      if (scope.valid()) config::WriteGraphRect(scope.key(), item.Index, rect.Left, rect.Top, rect.Right, rect.Bottom);
    } else {
      c_.model_.Elements.Slot(item.Index)->Rect = rect;
      if (scope.valid()) config::WriteElementRect(scope.key(), item.Index, rect);
    }
    announce(item);
    if (canvas::SelectionEntry *e = c_.selection_.Find(item)) e->Rect = c_.ItemClientRect(item);
    c_.update();
  }

  std::optional<config::ElementSlot> CopyElement(int32_t element) override {
    if (!c_.itemExists(ItemRef::Element(element))) return std::nullopt;
    return canvas::CopyElementForUndo(*c_.model_.Elements.Slot(element));
  }

  void DetachElementRuntime(int32_t element) override {
    if (c_.itemExists(ItemRef::Element(element))) c_.model_.Elements.Slot(element)->Runtime.reset();
  }

  int32_t RestoreElement(const config::ElementSlot &copy) override {
    if (!ui::IsWindow(c_.window_)) return -1;
    const int32_t slot = c_.model_.Elements.AllocElementSlot();
    ui::SendMsg(c_.window_, CWorkspace::kMsgRestoreElement, reinterpret_cast<uintptr_t>(&copy), slot);
    return slot;
  }

  void DeleteElement(int32_t element) override {
    if (!c_.itemExists(ItemRef::Element(element))) return;
    if (c_.DeleteElementWithoutStep) c_.DeleteElementWithoutStep(element);
    c_.RemoveFromSelection(ItemRef::Element(element));
  }

  std::optional<canvas::GraphCopy> CopyGraph(int32_t g) override {
    if (!c_.itemExists(ItemRef::Graph(g))) return std::nullopt;
    canvas::GraphCopy copy;
    copy.Graph = graph(g);
    copy.Graph.FrameWindow = 0;
    copy.Graph.PlotWindow = 0;
    // The targets in the order the graph's window shows them: masters, then
    // copies (the plot's own list once it has one).
    const config::TargetTable &table = c_.model_.Targets;
    std::vector<int32_t> ids;
    const CGraphWindow *window = c_.GraphWindow(g);
    if (window && window->Plot() && window->Plot()->Targets().Count() > 0) {
      ids = window->Plot()->Targets().TargetIds;
    } else {
      for (bool masters : {true, false})
        for (const config::TargetRecord &t : table.Records)
          if (t.GraphId == g && (t.MasterId == -1) == masters) ids.push_back(t.TargetId);
    }
    // The graph window right above this one, in the canvas's stacking order.
    if (window != nullptr) {
      bool past = false;
      for (QObject *child : c_.children()) {
        if (child == window) {
          past = true;
        } else if (auto *above = dynamic_cast<CGraphWindow *>(child); past && above != nullptr) {
          copy.Above = above->GraphIndex();
          break;
        }
      }
    }
    for (int32_t id : ids) {
      int32_t index = -1;
      if (!config::TargetIdToIndex(table, id, index)) continue;
      copy.Targets.push_back(table.Records[size_t(index)]);
      copy.Stamps.push_back(config::ReadTargetStamp(id));
      copy.Holds.emplace_back(id);
    }
    return copy;
  }

  int32_t RecreateGraph(const canvas::GraphCopy &copy) override {
    config::GraphRecord record;
    std::string error;
    const int32_t slot = canvas::RecreateGraphInStore(c_.model_, copy, record, c_.UndoAquirerRequests, error);
    if (slot < 0) {
      CTargets::ClientLog(LogError, "Undo: %s", error.c_str());
      ui::MessageBox(&c_, error, "Keltrane", ui::MB_ICONERROR);
      return -1;
    }
    c_.InsertGraphFromRecord(slot, record);
    if (CGraphWindow *w = c_.GraphWindow(slot); w != nullptr && copy.Above >= 0)
      if (CGraphWindow *above = c_.GraphWindow(copy.Above); above != nullptr && above != w) w->StackUnder(above);
    // The re-created graph goes to the store and to the aquirer app.
    config::WriteGraphRecord(c_.model_.Graphs.Slots[size_t(slot)], slot);
    announce(ItemRef::Graph(slot));
    return slot;
  }

  bool DeleteGraph(int32_t g) override {
    // wParam 1: the deletion records no step of its own.
    if (ui::SendMsg(c_.window_, graphmsg::kDeleteGraph, 1, g) == -1) return false;
    ui::SendMsg(c_.window_, graphmsg::kDestroyGraphWindow, uintptr_t(g), 0);
    config::ReloadTargetTable(c_.model_.Targets);
    c_.RemoveFromSelection(ItemRef::Graph(g));
    return true;
  }

  void StepApplied() override { c_.update(); }

 private:
  config::GraphRecord &graph(int32_t g) { return c_.model_.Graphs.Slots[size_t(g)]; }
  CWorkspace &c_;
};

void CWorkspace::keepUndoForEdit() {
  // Once per edit of the person's: the history before it, put back when
  // the edit is refused (a refused step must not stay on it, and a refused
  // Undo must not have used one up).
  if (undoBeforeEdit_ || !platform::registry::EditScope::Open()) return;
  undoBeforeEdit_ = std::make_unique<canvas::UndoRing>(undo_.Clone());
  platform::registry::EditScope::AtEnd([canvas = QPointer<CWorkspace>(this)](bool stored) {
    if (canvas == nullptr || !canvas->undoBeforeEdit_) return;
    if (!stored) canvas->undo_ = std::move(*canvas->undoBeforeEdit_);
    canvas->undoBeforeEdit_.reset();
  });
}

canvas::UndoRing CWorkspace::TakeUndoHistory() {
  canvas::UndoRing history = std::move(undo_);
  undo_.Clear();
  return history;
}

void CWorkspace::GiveUndoHistory(canvas::UndoRing history) { undo_ = std::move(history); }

void CWorkspace::RecordUndoStep(int32_t kind, ItemRef item) {
  keepUndoForEdit();
  CanvasUndoEffects effects(*this);
  undo_.Record(kind, item, effects);
}

void CWorkspace::SetUndoGroup(bool open) {
  keepUndoForEdit();
  undo_.SetGroup(open);
}

int CWorkspace::ApplyUndoRedo(bool undo) {
  keepUndoForEdit();
  CanvasUndoEffects effects(*this);
  return undo_.Apply(undo, effects);
}

void CWorkspace::OnEditUndo() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ApplyUndoRedo(true);
  QApplication::restoreOverrideCursor();
}

void CWorkspace::OnEditRedo() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ApplyUndoRedo(false);
  QApplication::restoreOverrideCursor();
}

intptr_t CWorkspace::undoMessage(ui::WindowMessage &message) {
  switch (message.number()) {
    case kMsgQueryUndoRedo: return (message.lParam() == 0 ? CanUndo() : CanRedo()) ? 1 : 0;
    case kMsgRecordElementStep:
      RecordUndoStep(int32_t(message.wParam()), ItemRef::Element(int32_t(message.lParam())));
      return 0;
    case kMsgRestoreElement: {
      const auto *copy = reinterpret_cast<const config::ElementSlot *>(message.wParam());
      const int32_t index = int32_t(message.lParam());
      config::ElementSlot *slot = model_.Elements.Slot(index);
      if (copy == nullptr || slot == nullptr) return 0;
      *slot = canvas::CopyElementForUndo(*copy);
      model_.Elements.CommitElement(index, 0);
      config::SaveElementByIndex(model_.Elements, index);
      announce(ItemRef::Element(index));
      tellSideBar(console::msg::MsgElementAdded, uintptr_t(-1), index);
      update();
      return 0;
    }
    default: return 0;
  }
}
