// The shell link interface: see win/com.h.
#pragma once

#include <win/com.h>
