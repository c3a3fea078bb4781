// The action image strip of the action grids: 21 pictures of 16 x 15
// pixels, drawn once. The indexes are fixed, the rows of both action grids
// name them.
#pragma once

#include <QPixmap>
#include <vector>

namespace console {

enum ActionImage : int {
  kImgScriptFile = 0,      // document page
  kImgScriptLanguage = 1,  // lines of text
  kImgActionHost = 2,      // network
  kImgPerformOn = 3,       // branching tree
  kImgBackEndAction = 4,   // action diamond
  kImgRePerform = 5,       // curved arrow
  kImgExtras = 6,          // letter E with pen
  kImgDefaultAction = 7,   // action diamond, marked
  kImgWaitForHost = 8,     // clock
  kImgBackEndGroup = 9,    // server
  kImgFrontEndGroup = 10,  // monitor
  kImgFrontEndNoType = 11, // diamond on a line
  kImgType = 12,           // diamond in a box
  kImgStateOk = 13,        // check mark
  kImgStateWarning = 14,   // exclamation mark
  kImgStateCritical = 15,  // asterisk
  kImgStateUnknown = 16,   // question mark
  kImgHostCircle = 17,     // diamond with circle
  kImgLines = 18,          // diamond with lines
  kImgSound = 19,          // diamond with loudspeaker
  kImgText = 20,           // diamond with letter T
  kActionImageCount = 21
};

// The strip, index by index.
const std::vector<QPixmap> &ActionImages();
// The image of a front-end action of `type` (0 lines .. 3 text; any other 11).
int FrontEndActionImage(int32_t type);

}  // namespace console
