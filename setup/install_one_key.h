// The one-click page.
#pragma once

#include "install_one_key_least.h"
