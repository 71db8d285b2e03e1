// Spool files for collated copies, reverse order and manual duplex.
#include "pdev.h"

// Placeholder until the spool files land: no files are made, so a spooling
// job's pages reach only the printer.
BOOL OpenSpoolFiles(PDEV*) { return TRUE; }

// Placeholder until the replay lands: nothing is replayed.
BOOL FinishSpool(PDEV*) { return TRUE; }
