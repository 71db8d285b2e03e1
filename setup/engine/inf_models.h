// The printer models an INF file installs: the model lines of the models
// sections its [Manufacturer] section names, each a device description and
// the hardware IDs it matches. Plug and Play names the driver, and so the
// printer it makes, after the description of the model line that lists the
// device's hardware ID, whatever name the package configuration gives it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

struct InfModel {
  std::u16string name;                      // never empty
  std::vector<std::u16string> hardwareIds;  // the line's fields after its install section
};

// The file sizes and text lengths the check takes. A name longer than the
// check's names (kPackageModelChars) is given cut one character beyond them,
// so that it equals no name the check accepts; a hardware ID longer than any
// device's is cut likewise.
inline constexpr DWORD kInfFileLimit = 16u << 20;
inline constexpr size_t kInfHardwareIdChars = 200;

// The models of the INF file at `path`, read by the Setup API as Plug and
// Play reads it (its encodings, comments and continued lines, keys, quoted
// fields, the strings of the system's language, section names without
// regard to letter case): for each [Manufacturer] line the models section
// Windows installs from on this machine (SetupDiGetActualModelsSection: the
// best-matching target decoration, the undecorated section when none
// matches; a line whose models-section name is empty names none), each
// section once, its lines with a key in file order. True and
// none when there is no such file; false, with `models` empty, for a file
// larger than any INF (kInfFileLimit bytes), one that cannot be read, or one
// the Setup API refuses (its strings expand beyond its bounds).
// `listsModels`, when given, is true when the INF lists a model line at
// all: in a models section that a [Manufacturer] line names for this Windows
// or for another (undecorated, or under any of the line's decorations). An
// INF whose models are all for another Windows gives no models and true; one
// that names no models, none and false.
bool InfModelsOfFile(LPCWSTR path, std::vector<InfModel>* models, bool* listsModels = nullptr);

// The models of an INF of `size` bytes, read as InfModelsOfFile reads a file
// of them (the bytes go into a file of the system's temporary folder, which
// is removed again). The Setup API puts in the strings of the system's
// language only: false, with ERROR_INVALID_PARAMETER and `models` empty, for
// another `language`, and false as InfModelsOfFile is for bytes it refuses
// or a temporary file that cannot be written.
bool InfModelsOfBytes(const BYTE* bytes, size_t size, LANGID language, std::vector<InfModel>* models);
