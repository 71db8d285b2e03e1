// The entry trace every install step writes.
#include "steps.h"

#include <string>

void TraceStepEntry(const char* name) { OutputDebugStringA((std::string(name) + " -->in").c_str()); }
