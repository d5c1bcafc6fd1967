// The common controls: each control's class is registered by its own file
// (trackbar.cpp, status_bar.cpp, toolbar.cpp, up_down.cpp,
// dialog_items.cpp); InitCommonControls registers them all.
#include "zebview/app/qt/common_controls.h"

namespace zebview {
namespace {

bool g_registered = false;

}  // namespace

bool InitCommonControls() {
  if (g_registered) return true;
  bool ok = true;
  ok &= RegisterTrackbarClass();
  ok &= RegisterStatusBarClass();
  ok &= RegisterToolbarClass();
  ok &= RegisterUpDownClass();
  ok &= RegisterDialogItemClasses();
  g_registered = ok;
  return ok;
}

void UninitCommonControls() { g_registered = false; }

}  // namespace zebview
