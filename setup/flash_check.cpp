// The Flash control check.
// Placeholder bodies: the steps trace their entry until they are built.
#include "steps.h"

void EnsureFlashControl(CDlg_Install*) { TraceStepEntry("EnsureFlashControl"); }
