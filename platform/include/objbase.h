// The COM library: see win/com.h.
#pragma once

#include <win/com.h>
