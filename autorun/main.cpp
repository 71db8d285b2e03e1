// The program "autorun.exe" of the installation disc.
#include "autorun.h"

CAutorunApp theApp;

int main() { return AfxWinMain(); }
