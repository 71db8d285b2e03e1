// The uninstall build: the installer's application object, always in
// uninstall mode.
#include "quikinst_app.h"
#include "uninst_main_manage.h"

CQuikinstApp theApp;

int main() {
  g_pfnMakeUninstallFrame = &MakeUninstallFrame;
  g_bUninstallBuild = 1;
  return AfxWinMain();
}
