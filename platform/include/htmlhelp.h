// HTML Help, as the driver's pages open their help file at a topic. Nothing
// is shown: each call is written to the journal (kind "help") so that tests
// see which file and topic a page asked for.
#pragma once

#include <win/base.h>

#define HH_DISPLAY_TOPIC 0x0000u
#define HH_HELP_CONTEXT 0x000Fu  // data: the topic's context number

VX_BEGIN_C
// Journals "<command>|<file>|<data>" (the command by name when it has one).
// Returns the help window, which the headless machine never makes: null,
// with ERROR_FILE_NOT_FOUND when the file is missing.
VX_EXPORT HWND WINAPI HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);
VX_END_C

#define HtmlHelp HtmlHelpW
