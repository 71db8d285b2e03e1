// "wifi.ini" beside the program: the wizard caption and the supported
// printers' device instance-id prefixes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "tool_state.h"

// The program's folder (up to and including its last "\" or "/") followed
// by "wifi.ini", at most 259 characters.
std::u16string SettingsFilePath();
// The lines of `text` (up to each line feed) that hold exactly two tokens
// separated by runs of spaces, converted from the system code page.
std::vector<SupportedDeviceId> ParseSupportedDeviceIds(std::string_view text);
// Loads SupportedDeviceIds from the file; a missing file leaves it empty.
void LoadSupportedDeviceIds(const std::u16string& path);
// The caption of the first line holding "<Title>" (the line less its first
// seven characters), else "Wi-Fi Configuration Tool".
std::u16string WizardTitleFromText(std::string_view text);
std::u16string ReadWizardTitle();
// The whole file as bytes; false when it cannot be read.
bool ReadSettingsFile(const std::u16string& path, std::string* text);
