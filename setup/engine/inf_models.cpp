// The printer models an INF file installs (see inf_models.h).
#include "inf_models.h"

#include <setupapi.h>

#include <set>
#include <unordered_set>

#include "package_check.h"

namespace {

// Field `index` of the line at `context` (0 its key), cut after `limit`
// characters; false when the line has no such field.
bool FieldText(INFCONTEXT* context, DWORD index, size_t limit, std::u16string* text) {
  DWORD chars = 0;
  if (!SetupGetStringFieldW(context, index, nullptr, 0, &chars) || chars == 0) return false;
  text->assign(chars, u'\0');
  if (!SetupGetStringFieldW(context, index, text->data(), chars, nullptr)) return false;
  text->resize(std::min<size_t>(chars - 1, limit));
  return true;
}

// The models section Windows installs from for the [Manufacturer] line at
// `context`; false for a line that names none (the Setup API gives an empty
// name for a line whose models-section name is empty).
bool ModelsSectionOf(INFCONTEXT* context, std::u16string* section) {
  DWORD chars = 0;
  if (!SetupDiGetActualModelsSectionW(context, nullptr, nullptr, 0, &chars, nullptr) || chars <= 1) return false;
  section->assign(chars, u'\0');
  if (!SetupDiGetActualModelsSectionW(context, nullptr, section->data(), chars, nullptr, nullptr)) return false;
  section->resize(chars - 1);
  return true;
}

// The name of the model line at `context`, cut after `limit` characters;
// false for a line that is no model (no key, or an empty one).
bool ModelName(INFCONTEXT* context, size_t limit, std::u16string* name) {
  return FieldText(context, 0, limit, name) && !name->empty();
}

// The models of one models section, appended.
void AddModels(HINF inf, const std::u16string& section, std::vector<InfModel>* models) {
  INFCONTEXT line;
  for (bool more = SetupFindFirstLineW(inf, section.c_str(), nullptr, &line); more;
       more = SetupFindNextLine(&line, &line)) {
    InfModel model;
    if (!ModelName(&line, kPackageModelChars + 1, &model.name)) continue;
    const DWORD fields = SetupGetFieldCount(&line);
    for (DWORD i = 2; i <= fields; ++i)
      if (!FieldText(&line, i, kInfHardwareIdChars + 1, &model.hardwareIds.emplace_back()))
        model.hardwareIds.back().clear();
    models->push_back(std::move(model));
  }
}

// True when the section whose first line is at `line` has a model line.
bool HasModelLine(INFCONTEXT line) {
  std::u16string name;
  do {
    if (ModelName(&line, 1, &name)) return true;
  } while (SetupFindNextLine(&line, &line));
  return false;
}

// True when a models section that a [Manufacturer] line names, undecorated
// or under any of its decorations, for this Windows or another, has a model
// line; each section looked at once, however many names reach it.
bool ListsModelLines(HINF inf) {
  std::unordered_set<UINT> seen;
  INFCONTEXT manufacturer, line;
  std::u16string chosen, name, decoration, section;
  for (bool more = SetupFindFirstLineW(inf, u"Manufacturer", nullptr, &manufacturer); more;
       more = SetupFindNextLine(&manufacturer, &manufacturer)) {
    // A line that names no models section on this machine names none on another.
    if (!ModelsSectionOf(&manufacturer, &chosen) || !FieldText(&manufacturer, 1, std::u16string::npos, &name)) continue;
    const DWORD fields = SetupGetFieldCount(&manufacturer);
    for (DWORD i = 1; i <= fields; ++i) {
      section = name;
      if (i > 1) {
        if (!FieldText(&manufacturer, i, std::u16string::npos, &decoration)) continue;
        section += u'.';
        section += decoration;
      }
      if (SetupFindFirstLineW(inf, section.c_str(), nullptr, &line) && seen.insert(line.Section).second &&
          HasModelLine(line))
        return true;
    }
  }
  return false;
}

}  // namespace

bool InfModelsOfFile(LPCWSTR path, std::vector<InfModel>* models, bool* listsModels) {
  models->clear();
  if (listsModels) *listsModels = false;
  WIN32_FILE_ATTRIBUTE_DATA file{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &file))
    return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
  if (file.nFileSizeHigh || file.nFileSizeLow > kInfFileLimit) return false;
  HINF inf = SetupOpenInfFileW(path, nullptr, INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) return false;
  // Each models section once, however many manufacturer lines name it; the
  // Setup API finds a section by its name in any letter case, and so do we.
  std::set<std::u16string> read;
  INFCONTEXT manufacturer;
  std::u16string section;
  for (bool more = SetupFindFirstLineW(inf, u"Manufacturer", nullptr, &manufacturer); more;
       more = SetupFindNextLine(&manufacturer, &manufacturer)) {
    if (!ModelsSectionOf(&manufacturer, &section)) continue;
    std::u16string upper = section;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    if (read.insert(upper).second) AddModels(inf, section, models);
  }
  // Sections for other Windows are looked at only when this one has no models.
  if (listsModels) *listsModels = !models->empty() || ListsModelLines(inf);
  SetupCloseInfFile(inf);
  return true;
}

bool InfModelsOfBytes(const BYTE* bytes, size_t size, LANGID language, std::vector<InfModel>* models) {
  models->clear();
  if (language != GetSystemDefaultLangID() || size > kInfFileLimit) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  WCHAR folder[MAX_PATH], path[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, u"inf", 0, path)) return false;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool written = file != INVALID_HANDLE_VALUE;
  if (written) {
    DWORD done = 0;
    written = WriteFile(file, bytes, static_cast<DWORD>(size), &done, nullptr) && done == size;
    CloseHandle(file);
  }
  const bool read = written && InfModelsOfFile(path, models);
  const DWORD error = GetLastError();
  DeleteFileW(path);
  SetLastError(error);
  return read;
}
