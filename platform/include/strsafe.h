// Bounded string functions returning HRESULT.
#pragma once

#include <win/text.h>
