// The installer program: its one application object.
#include "quikinst_app.h"

CQuikinstApp theApp;

int main() { return AfxWinMain(); }
