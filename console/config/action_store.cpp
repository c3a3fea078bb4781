#include "console/config/action_store.h"

#include <strings.h>

#include "console/config/config_keys.h"
#include "console/config/id_list.h"
#include "console/config/record_writes.h"
#include "console/config/store_values.h"
#include "platform/text.h"

namespace config {

namespace reg = platform::registry;

namespace {

constexpr std::string_view kNotifications = ConfigKeyPaths::Notifications;

std::string N(int32_t id, std::string_view field) { return ValueName("Notification", id, field); }
std::string NG(int32_t id, std::string_view field) { return ValueName("NotificGraph", id, field); }

bool EditList(bool add, std::string_view countName, std::string_view arrayName, int32_t id) {
  KeyScope scope(nullptr, kNotifications, true);
  if (!scope.valid()) return false;
  const IdListEdit e = add ? AddIdToList(scope.key(), countName, arrayName, id)
                           : RemoveIdFromList(scope.key(), countName, arrayName, id);
  return e == IdListEdit::Changed || e == IdListEdit::Unchanged;
}

int ReadIds(std::string_view countName, std::string_view arrayName, int32_t count, std::vector<int32_t> &ids) {
  KeyScope scope(nullptr, kNotifications, false);
  if (!scope.valid() || count <= 0) return 1;
  std::vector<int32_t> read;
  if (ReadIdList(scope.key(), countName, arrayName, read) != IdListResult::Read ||
      static_cast<int32_t>(read.size()) != count) {
    return 1;
  }
  ids = std::move(read);
  return 0;
}

// Reads four 4-byte colours; false when one was missing.
bool ReadColors(const reg::Key &k, int32_t id, uint32_t &warning, uint32_t &critical, uint32_t &unknown,
                uint32_t &ok) {
  bool all = ReadRawValue(k, NG(id, "WarningColor"), &warning, 4);
  all = ReadRawValue(k, NG(id, "CriticalColor"), &critical, 4) && all;
  all = ReadRawValue(k, NG(id, "UnknownColor"), &unknown, 4) && all;
  return ReadRawValue(k, NG(id, "OkColor"), &ok, 4) && all;
}
reg::Status WriteColors(const reg::Key &k, int32_t id, uint32_t warning, uint32_t critical, uint32_t unknown,
                        uint32_t ok) {
  FirstFailure f;
  f << WriteBinary4(k, NG(id, "WarningColor"), warning);
  f << WriteBinary4(k, NG(id, "CriticalColor"), critical);
  f << WriteBinary4(k, NG(id, "UnknownColor"), unknown);
  f << WriteBinary4(k, NG(id, "OkColor"), ok);
  return f.status;
}

}  // namespace

int32_t ReadNotificationCount() {
  KeyScope scope(nullptr, kNotifications, false);
  if (!scope.valid()) return 0;
  return ReadI32Value(scope.key(), "NumberNotifications", 0);
}

int ReadNotificationIds(int32_t count, std::vector<int32_t> &ids) {
  return ReadIds("NumberNotifications", "NotificationIDs", count, ids);
}

int ReadNotification(int32_t id, NotificationRecord &r) {
  KeyScope scope(nullptr, kNotifications, false);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  ReadTextValue(k, N(id, "Name"), r.Name, kActionNameBytes);
  ReadTextValue(k, N(id, "File"), r.File, kActionFileBytes);
  ReadTextValue(k, N(id, "Language"), r.Language, kActionLanguageBytes);
  r.OnAttempt = ReadI32Value(k, N(id, "OnAttempt"), r.OnAttempt);
  r.ReNotifyAfterMins = ReadI32Value(k, N(id, "ReNotifyAfterMins"), r.ReNotifyAfterMins);
  ReadTextValue(k, N(id, "Extras"), r.Extras, kActionExtrasBytes);
  ReadTextValue(k, N(id, "OnHost"), r.OnHost, kActionOnHostBytes);
  uint8_t wait = 0;
  const bool last = ReadRawValue(k, N(id, "WaitForHost"), &wait, 1);
  r.WaitForHost = last ? wait : 0;
  return last ? 0 : 1;
}

void FitNotificationRecord(NotificationRecord &r) {
  const auto fit = [](std::string &text, uint32_t bytes) {
    text.resize(platform::text::cutUtf8(text, bytes - 1).size());
  };
  fit(r.Name, kActionNameBytes);
  fit(r.File, kActionFileBytes);
  fit(r.Language, kActionLanguageBytes);
  fit(r.Extras, kActionExtrasBytes);
  fit(r.OnHost, kActionOnHostBytes);
}

int WriteNotification(int32_t id, const NotificationRecord &given_record, const reg::Key *given) {
  KeyScope scope(given, kNotifications, true);
  if (!scope.valid()) return 1;
  NotificationRecord r = given_record;
  FitNotificationRecord(r);
  const reg::Key &k = scope.key();
  k.writeString(N(id, "Name"), r.Name);
  k.writeString(N(id, "File"), r.File);
  k.writeString(N(id, "Language"), r.Language);
  k.writeString(N(id, "OnHost"), r.OnHost);
  k.writeDword(N(id, "OnAttempt"), static_cast<uint32_t>(r.OnAttempt));
  k.writeDword(N(id, "ReNotifyAfterMins"), static_cast<uint32_t>(r.ReNotifyAfterMins));
  k.writeString(N(id, "Extras"), r.Extras);
  return WriteU8Value(k, N(id, "WaitForHost"), r.WaitForHost) == reg::Status::Success ? 0 : 1;
}

bool AddNotificationId(int32_t id) { return EditList(true, "NumberNotifications", "NotificationIDs", id); }
bool RemoveNotificationId(int32_t id) {
  return EditList(false, "NumberNotifications", "NotificationIDs", id);
}

void FreeNotificationList(NotificationList &list) {
  list.Ids.clear();
  list.Names.clear();
}

void LoadNotificationList(NotificationList &list) {
  FreeNotificationList(list);
  const int32_t count = ReadNotificationCount();
  std::vector<int32_t> ids;
  if (count <= 0 || ReadNotificationIds(count, ids) != 0) return;
  for (int32_t id : ids) {
    NotificationRecord r;
    ReadNotification(id, r);
    list.Ids.push_back(id);
    list.Names.push_back(r.Name);
  }
}

int32_t NotificationIdFromName(const NotificationList &list, std::string_view name) {
  if (name.size() == 6 && strncasecmp(name.data(), "<None>", 6) == 0) return -1;
  for (size_t i = 0; i < list.Ids.size() && i < list.Names.size(); ++i) {
    if (list.Names[i] == name) return list.Ids[i];
  }
  return -1;
}

std::string NotificationNameFromId(const NotificationList &list, int32_t id) {
  if (id == -1) return "<None>";
  for (size_t i = 0; i < list.Ids.size() && i < list.Names.size(); ++i) {
    if (list.Ids[i] == id) return list.Names[i];
  }
  return "";
}

int32_t ReadNotificGraphicCount() {
  KeyScope scope(nullptr, kNotifications, false);
  if (!scope.valid()) return 0;
  return ReadI32Value(scope.key(), "NumberNotificGraphic", 0);
}

int ReadNotificGraphicIds(int32_t count, std::vector<int32_t> &ids) {
  return ReadIds("NumberNotificGraphic", "NotificGraphicIDs", count, ids);
}

void ReadTextStateValues(TextState &b, std::string_view word, int32_t id, const reg::Key &k) {
  const std::string w(word);
  b.FillColor = 0xFFFFFF;
  b.BorderColor = 0;
  b.Align = 0;
  b.Hide = 0;
  b.Text.clear();
  ReadRawValue(k, NG(id, w + "FillColor"), &b.FillColor, 4);
  ReadRawValue(k, NG(id, w + "BorderColor"), &b.BorderColor, 4);
  ReadRawValue(k, NG(id, w + "Align"), &b.Align, 1);
  ReadRawValue(k, NG(id, w + "Hide"), &b.Hide, 1);
  ReadAnyText(k, NG(id, w + "Text"), b.Text);
}

reg::Status writeTextStateValues(const TextState &b, std::string_view word, int32_t id, const reg::Key &k) {
  const std::string w(word);
  FirstFailure f;
  f << WriteBinary4(k, NG(id, w + "FillColor"), b.FillColor);
  f << WriteBinary4(k, NG(id, w + "BorderColor"), b.BorderColor);
  f << WriteU8Value(k, NG(id, w + "Align"), b.Align);
  f << WriteU8Value(k, NG(id, w + "Hide"), b.Hide);
  f << WriteTextOrDeleteChecked(k, NG(id, w + "Text"), b.Text);
  return f.status;
}

void WriteTextStateValues(const TextState &b, std::string_view word, int32_t id, const reg::Key &k) {
  writeTextStateValues(b, word, id, k);
}

int ReadNotificGraphic(int32_t id, NotificGraphicEntry &e) {
  KeyScope scope(nullptr, kNotifications, false);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  e.Id = id;
  e.Name.clear();
  ReadAnyText(k, NG(id, "Name"), e.Name);
  bool last = ReadRawValue(k, NG(id, "Type"), &e.Type, 4);
  last = ReadRawValue(k, NG(id, "WorkspaceNo"), &e.Workspace, 4);
  switch (e.Type) {
    case 0: {
      LinesAction a;
      int32_t n = 0;
      ReadRawValue(k, NG(id, "NoPoints"), &n, 4);
      if (n > 0) {
        std::vector<uint8_t> bytes;
        const uint64_t want = static_cast<uint64_t>(n) * 8;
        if (want <= UINT32_MAX &&
            k.readBinary(NG(id, "ItemPoints"), bytes, static_cast<uint32_t>(want)) == reg::Status::Success &&
            bytes.size() == want) {
          a.Points.resize(static_cast<size_t>(n));
          for (size_t i = 0; i < a.Points.size(); ++i) {
            std::memcpy(&a.Points[i].X, bytes.data() + i * 8, 4);
            std::memcpy(&a.Points[i].Y, bytes.data() + i * 8 + 4, 4);
          }
        }
      }
      last = ReadColors(k, id, a.WarningColor, a.CriticalColor, a.UnknownColor, a.OkColor);
      e.Data = std::move(a);
      break;
    }
    case 1: {
      HostCircleAction a;
      last = ReadColors(k, id, a.WarningColor, a.CriticalColor, a.UnknownColor, a.OkColor);
      e.Data = a;
      break;
    }
    case 2: {
      SoundAction a;
      ReadAnyText(k, NG(id, "WarningSnd"), a.WarningSnd);
      ReadAnyText(k, NG(id, "CriticalSnd"), a.CriticalSnd);
      ReadAnyText(k, NG(id, "UnknownSnd"), a.UnknownSnd);
      last = ReadAnyText(k, NG(id, "OkSnd"), a.OkSnd);
      e.Data = std::move(a);
      break;
    }
    case 3: {
      TextAction a;
      int32_t rect[4] = {0, 0, 0, 0};
      ReadRawValue(k, NG(id, "TextRect"), rect, 16);
      a.Rect = {rect[0], rect[1], rect[2], rect[3]};
      for (int s : {kStateOk, kStateWarning, kStateCritical, kStateUnknown}) {
        ReadTextStateValues(a.States[static_cast<size_t>(s)], kTextStateWords[static_cast<size_t>(s)], id, k);
      }
      e.Data = std::move(a);
      break;
    }
    default:
      e.Data = std::monostate{};
      break;
  }
  return last ? 0 : 1;
}

int WriteNotificGraphic(int32_t id, const NotificGraphicEntry &e, const reg::Key *given) {
  KeyScope scope(given, kNotifications, true);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  FirstFailure last;
  last << k.writeString(NG(id, "Name"), e.Name);
  last << WriteBinary4(k, NG(id, "Type"), static_cast<uint32_t>(e.Type));
  last << WriteBinary4(k, NG(id, "WorkspaceNo"), static_cast<uint32_t>(e.Workspace));
  if (const auto *a = std::get_if<LinesAction>(&e.Data)) {
    last << WriteBinary4(k, NG(id, "NoPoints"), static_cast<uint32_t>(a->Points.size()));
    std::vector<uint8_t> bytes(a->Points.size() * 8);
    for (size_t i = 0; i < a->Points.size(); ++i) {
      std::memcpy(bytes.data() + i * 8, &a->Points[i].X, 4);
      std::memcpy(bytes.data() + i * 8 + 4, &a->Points[i].Y, 4);
    }
    last << k.writeBinary(NG(id, "ItemPoints"), bytes.data(), static_cast<uint32_t>(bytes.size()));
    last << WriteColors(k, id, a->WarningColor, a->CriticalColor, a->UnknownColor, a->OkColor);
  } else if (const auto *c = std::get_if<HostCircleAction>(&e.Data)) {
    last << WriteColors(k, id, c->WarningColor, c->CriticalColor, c->UnknownColor, c->OkColor);
  } else if (const auto *s = std::get_if<SoundAction>(&e.Data)) {
    last << WriteTextOrDeleteChecked(k, NG(id, "WarningSnd"), s->WarningSnd);
    last << WriteTextOrDeleteChecked(k, NG(id, "CriticalSnd"), s->CriticalSnd);
    last << WriteTextOrDeleteChecked(k, NG(id, "UnknownSnd"), s->UnknownSnd);
    last << WriteTextOrDeleteChecked(k, NG(id, "OkSnd"), s->OkSnd);
  } else if (const auto *t = std::get_if<TextAction>(&e.Data)) {
    const int32_t rect[4] = {t->Rect.Left, t->Rect.Top, t->Rect.Right, t->Rect.Bottom};
    last << k.writeBinary(NG(id, "TextRect"), rect, 16);
    for (int st : {kStateOk, kStateWarning, kStateCritical, kStateUnknown}) {
      last << writeTextStateValues(t->States[static_cast<size_t>(st)], kTextStateWords[static_cast<size_t>(st)], id, k);
    }
  }
  return last.status == reg::Status::Success ? 0 : 1;
}

bool AddNotificGraphicId(int32_t id) { return EditList(true, "NumberNotificGraphic", "NotificGraphicIDs", id); }
bool RemoveNotificGraphicId(int32_t id) {
  return EditList(false, "NumberNotificGraphic", "NotificGraphicIDs", id);
}

void ClearNotificGraphicIds() {
  KeyScope scope(nullptr, kNotifications, false);
  if (!scope.valid()) return;
  scope.key().deleteValue("NumberNotificGraphic");
  scope.key().deleteValue("NotificGraphicIDs");
}

void FreeNotificGraphicList(NotificGraphicTable &table) { table.Entries.clear(); }

void LoadNotificGraphicList(NotificGraphicTable &table) {
  FreeNotificGraphicList(table);
  const int32_t count = ReadNotificGraphicCount();
  std::vector<int32_t> ids;
  if (count <= 0 || ReadNotificGraphicIds(count, ids) != 0) return;
  for (int32_t id : ids) {
    NotificGraphicEntry e;
    ReadNotificGraphic(id, e);
    table.Entries.push_back(std::move(e));
  }
}

}  // namespace config
