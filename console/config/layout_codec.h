// The pieces that layout files and workspace export files share: versions,
// the header, front-end actions and elements in their file form, and the
// conversion of the records of older versions (1, 2.0, 2.1) into the
// current ones. All work on in-memory images; readers never read past the
// bytes they are given.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/config/byte_io.h"
#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "console/config/workspace_store.h"

namespace config {

enum class LayoutVersion { V1, V20, V21, V30, Unknown };

// The version of an image: no FF 00 AA header is version 1 (data at byte 0,
// `headerSize` 0); else the header's version (Unknown for any other than
// 2.0, 2.1 and 3.0), `headerSize` 5. False when a header is cut short.
bool DetectLayoutVersion(const uint8_t *data, size_t size, LayoutVersion &version, size_t &headerSize,
                         uint8_t &major, uint8_t &minor);
void PutLayoutHeader(ByteSink &out);

// Old record sizes by version.
size_t WorkspaceRecordSize(LayoutVersion v);  // 904, 936, 952, 1000
size_t TargetRecordSize(LayoutVersion v);     // 3440, 3448, 3448, 3384
size_t ElementRecordSize(LayoutVersion v);    // 68, 60, 60, 60

// A workspace record of the version, converted to the current one.
void ConvertWorkspaceRecord(const uint8_t *old, LayoutVersion v, WorkspaceStoreRecord &record);
// A 3448-byte (2.0, 2.1) or 3440-byte (1) target record, converted; the
// action list is left to the caller (version 1's single entry is set here).
void ConvertTargetRecordV2(const uint8_t *old, TargetRecord &record);
void ConvertTargetRecordV1(const uint8_t *old, TargetRecord &record);

// Front-end actions: head (id, type, workspace), name, typed part.
void PutFrontEndAction(ByteSink &out, const NotificGraphicEntry &entry);
// False when any part cannot be read. Version 2.0 files have no typed part
// for a text action.
bool GetFrontEndAction(ByteCursor &in, LayoutVersion v, NotificGraphicEntry &entry);

// Elements: the 60-byte record and the seven texts (DetailText, FontName,
// FQDN, HeadText, IP, Mask, Picture).
void PutElement(ByteSink &out, const ElementStoreRecord &record);
// False when the record cannot be read (texts that cannot be read are
// missing). A version 1 text element gets its markup here.
bool GetElement(ByteCursor &in, LayoutVersion v, ElementStoreRecord &record);

}  // namespace config
