// The frame's opening of the Wi-Fi input dialog, for a build without that
// dialog: it says so in the trace and leaves the wizard where it is.
#include "main_manage.h"

void CDlg_MainManage::OpenWifiInputDialog() { OutputDebugStringW(u"OpenWifiInputDialog\r\n"); }
