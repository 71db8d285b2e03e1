// TWAIN data sources and program files.
// Placeholder bodies: the steps trace their entry until they are built.
#include "steps.h"

void CopyTwainFiles(CDlg_Install*) { TraceStepEntry("CopyTwainFiles"); }
void CopyProgramFiles(CDlg_Install*) { TraceStepEntry("CopyProgramFiles"); }
