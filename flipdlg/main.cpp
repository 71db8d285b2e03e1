// The program "ZX5531B7Flipdlg.exe".
#include "flipdlg.h"

CFlipdlgApp theApp;

int main() { return AfxWinMain(); }
