// The wireless configuration tool: its one application object.
#include "wlanset_app.h"

CWlansetApp theApp;

int main() { return AfxWinMain(); }
