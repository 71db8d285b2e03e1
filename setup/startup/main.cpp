// The installer program: its one application object.
#include "main_manage.h"
#include "quikinst_app.h"
#include "uninst_main_manage.h"

CQuikinstApp theApp;

int main() {
  g_pfnMakeInstallFrame = &MakeInstallFrame;
  g_pfnMakeUninstallFrame = &MakeUninstallFrame;
  return AfxWinMain();
}
