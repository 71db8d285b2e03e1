// The module table as the rest of the layer sees it: the resource code reads
// modules loaded as data files, and the process list names this process's
// modules.
#pragma once

#include <win/base.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Whether the system module named `module` ("kernel32.dll") exports `name`
// (case-sensitive, as GetProcAddress compares).
bool SystemModuleExports(std::u16string_view module, const char* name);

// The program's module (GetModuleHandleW(NULL)) and every module loaded since,
// in load order.
std::vector<HMODULE> LoadedModules();

// The bytes of a module loaded as a data file or image resource (and of any
// module file that is not a Linux shared library, such as a resource file of
// our own format). False for code modules and unknown handles.
bool ModuleImage(HMODULE module, const void** data, size_t* size);
// The Linux file behind a module ("" for the program and the system modules).
std::string ModuleLinuxPath(HMODULE module);

// The source of the activation context active on the calling thread ("" when
// none is). Loads and common-control set-ups are journalled ("actctx":
// "<call> <what> in <source>" inside a context, "<call> <what>" outside any),
// so that tests see which code runs in a module's activation context.
std::u16string ActiveActCtxSource();
void JournalInActCtx(std::string_view call, std::string_view what);
// LoadLibraryExW as the platform itself uses it to read a module (the
// manifest of an activation context): not journalled, since no program made
// that load. FreeLibrary releases it.
HMODULE LoadModuleForPlatform(const std::u16string& name, DWORD flags);

// Reads the resources of a module once, when they are first asked for; the
// result lives as long as the module stays loaded. `data`/`size` are the
// module's bytes for data-file modules, null/0 for code modules.
using ResourceModuleLoader =
    std::function<std::shared_ptr<void>(HMODULE module, const std::string& linuxPath, const void* data, size_t size)>;
void SetResourceModuleLoader(ResourceModuleLoader loader);
// The loader's result for `module` (null without a loader, or when it found
// none). Without a loader, `fallback` (when given) reads them instead, kept
// with the module in the same way.
std::shared_ptr<void> ModuleResources(HMODULE module, const ResourceModuleLoader& fallback = nullptr);

}  // namespace plat
