// The network search for a branch built without its module: every search
// finds nothing and the PC counts as offline; the threads end at once.
#include "install_one_key.h"

int CDlg_InstallOneKey::SlpSearchIPv4() { return 0; }
int CDlg_InstallOneKey::SlpSearchIPv6() { return 0; }
int CDlg_InstallOneKey::SnmpSearch() { return 0; }
void CDlg_InstallOneKey::SearchNetOnce() {}
void CDlg_InstallOneKey::CleanNetPrinterInfo() {}
void CDlg_InstallOneKey::ClearRepeatPrinterUsb() {}
bool CDlg_InstallOneKey::CheckPcNetState() {
  m_bNetworkAlive = m_bOnWifi = m_bOnPrinterHotspot = 0;
  m_bNetStateKnown = 1;
  return false;
}
BOOL CDlg_InstallOneKey::CreateSearchNetThread() { return FALSE; }
DWORD WINAPI SearchNetThread(LPVOID) { return 0; }
DWORD WINAPI LocalNetMonitor_THREAD(LPVOID) { return 0; }
std::u16string CDlg_MainManage::GetPcWifiProfileName() { return {}; }
