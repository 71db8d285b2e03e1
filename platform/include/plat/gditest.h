// What tests of any folder read of the headless GDI: a window as it was
// painted, and the count of live GDI objects for leak checks.
#pragma once

#include <win/base.h>

#include <cstddef>
#include <string>

namespace plat::gdi {

// Writes what has been painted of a window (its window rectangle, with its
// children) as a PNG. False when nothing was painted or the file fails.
bool SaveWindowPng(HWND hwnd, const std::string& linuxPath);
// GDI objects alive in the process, stock objects excluded.
size_t LiveObjectCount();

}  // namespace plat::gdi
