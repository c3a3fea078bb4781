// LumerantV2: the web image object. Web page scripts create it as
// "LumerantV2.Link" (or "LumerantV2.Link.1") and call its methods to list
// workspaces, graphs, devices, targets, actions and log files from the
// monitoring service's web pipe, to ask the service to act, and to draw graphs
// and whole workspaces as PNG files with image maps.
//
// Calling conventions (the page sees them through platform/script):
// - Every method takes exactly its declared parameters; the last one, the
//   [out, retval] RetVal (ErrorNo for GetError), is the call's result: 0
//   success, 1 the transport failed (some methods pass the transport's own
//   code 1, 3, 4, 5 or 8), 2 the reply was short or not the expected answer,
//   3 and 4 for images (graph not found, file not written).
// - Inputs are converted by the automation rules; a failed conversion ends
//   the method with DISP_E_TYPEMISMATCH and sends nothing.
// - Out parameters are written into the caller's arguments (holder objects'
//   `value` in JScript). Lists are arrays with lower bound 1.
//
// Settings (machine hive, "SOFTWARE\Keltrane\WebInterface\"): "PipePath" the
// service's web pipe (as the service's own PipePath), "PicturePath" the
// folder that holds "Bitmaps/" of device pictures, and "ImageRoot" the folder
// under which SetTmpImagePath's image folders must lie (default: the machine
// folder's "web-images"). SetTmpImagePath makes the root and the named folder
// when they are missing; a relative folder name is a folder of the root. Its
// RetVal: 0 the folder is set, 1 it is not in the root, 2 it does not exist
// and could not be made.
//
// How it differs from Windows: there is no type library; names, dispatch ids
// and parameter counts live in the member table. Output file names from the
// page are bare names written into the image folder, never paths.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com.h"

namespace webimage {

inline constexpr const char *kClsid = "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C04}";
inline constexpr const char *kIid = "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C09}";
inline constexpr const char *kLibId = "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0E}";
inline constexpr const char *kAppId = "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C13}";
inline constexpr const char *kProgId = "LumerantV2.Link";
inline constexpr const char *kWebInterfaceKey = "SOFTWARE\\Keltrane\\WebInterface";

std::shared_ptr<platform::com::Dispatch> createLink();

// Live link objects (DllCanUnloadNow).
std::atomic<int> &liveLinks();
// The image counter shared by every link object of the process.
std::atomic<int32_t> &imageCounter();

}  // namespace webimage
