// Placeholder: filled in by the platform core.
#pragma once

#include <win/base.h>
