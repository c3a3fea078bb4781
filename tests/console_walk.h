// The walk of ktconsoledriver's "walk" step: every command of the main
// frame's menus clicked in its menu as a person clicks it, then every button
// of the frame's tool bars whose command no menu holds, and every window
// it opens looked at as that person sees it (photographed into the build's
// screenshots/walk_SCALE), then closed (Escape's reject for a dialog, the
// window's close for the others; a box asked on the way is looked at and
// closed too). Nothing is listed by hand but File > Exit.
//
// Printed, one line each:
//   "menu PATH"            each menu walked
//   "mnemonic PATH: X in A and B"  two entries of one menu share a mnemonic
//   "text PATH: T"         an entry whose text is no whole UTF-8
//   "window TITLE WxH+X+Y" each window looked at (its frame, logical pixels)
//   "frame tool bars folded: TEXT"  the frame's tool bars stand folded, with
//                          what the status bar says
//   "unfit TITLE ..."      a window whose frame leaves the screen's
//                          available area; the main frame's workspace
//                          left less than a quarter of its height, or its
//                          tool bars folded without the status bar saying
//                          so
//   "button PATH"          each tool bar button walked
//   "cut TITLE: TEXT ..."  a label or button whose text is cut, or lies
//                          outside its window (also with an emptied number
//                          field's reason shown); a header caption without
//                          its room or covered by what the header draws
//                          over it (its menu button); a cell of a shown row
//                          cut; a field whose text does not show whole
//   "field TITLE NAME"     each checked number field the paste table ran in
//   "unchecked TITLE NAME" a number field without the shared check (a spin
//                          box, an edit with a validator of its own)
//   "paste TITLE NAME: ..." a paste (by Ctrl+V, Shift+Insert or the field's
//                          context menu's Paste) the field kept though it
//                          is no number of its range, a refusal without its
//                          balloon, a balloon off the screen, an accepted
//                          paste not taken, or the field's text typed back
//                          with the keys not shown
//   "reason TITLE NAME: ..." an emptied field whose range is not said beside
//                          it
//   "open TITLE"           a window left open after its close
//   "walk end windows=N fields=M"
//
// GUI thread; runs its own event loop until the walk is done.
#pragma once

namespace console {
class CMainFrame;
}

namespace kttest {

// True once the walk is done (its findings are in the printed lines).
bool WalkMenus(console::CMainFrame *frame);

}  // namespace kttest
