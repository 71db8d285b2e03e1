// Activation contexts. A context is made from a manifest: a resource of type
// RT_MANIFEST in a module (ACTCTX_FLAG_RESOURCE_NAME_VALID), or a manifest
// file. Nothing here binds assemblies (there is one version of every
// control class); what callers rely on is that creation finds and checks
// the manifest, that handles are counted, and that each thread keeps a
// stack of activations undone in reverse order.
#include <windows.h>

#include <plat/machine.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "module_internal.h"

namespace {

struct ActCtx {
  std::u16string source;
  std::string manifest;
  LONG refs = 1;
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::set<ActCtx*>& Live() {
  static std::set<ActCtx*> s;
  return s;
}

struct Activation {
  ULONG_PTR cookie;
  ActCtx* ctx;  // null: the process default
};
thread_local std::vector<Activation> t_stack;
ULONG_PTR g_nextCookie = 1;

ActCtx* Valid(HANDLE h) {
  auto* c = static_cast<ActCtx*>(h);
  return Live().count(c) ? c : nullptr;
}

void AddRefLocked(ActCtx* c) {
  if (c) ++c->refs;
}
void ReleaseLocked(ActCtx* c) {
  if (c && --c->refs == 0) {
    Live().erase(c);
    delete c;
  }
}

// A manifest is an XML document whose root element is <assembly>.
bool LooksLikeManifest(const std::string& text) {
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (true) {
    at = text.find('<', at);
    if (at == std::string::npos) return false;
    if (text.compare(at, 2, "<?") == 0 || text.compare(at, 4, "<!--") == 0) {
      at = text.find('>', at);
      if (at == std::string::npos) return false;
      continue;
    }
    size_t name = at + 1;
    size_t colon = text.find_first_of(":> \t\r\n/", name);
    if (colon != std::string::npos && text[colon] == ':') name = colon + 1;  // a namespace prefix
    return text.compare(name, 8, "assembly") == 0;
  }
}

bool ReadManifestResource(HMODULE module, LPCWSTR name, std::string* out) {
  HRSRC res = FindResourceW(module, name, RT_MANIFEST);
  HGLOBAL data = res ? LoadResource(module, res) : nullptr;
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes) return false;  // FindResourceW said why
  out->assign(bytes, SizeofResource(module, res));
  return true;
}

bool ReadManifestFile(LPCWSTR path, std::string* out) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  char buf[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(f, buf, sizeof buf, &got, nullptr) != FALSE) && got) out->append(buf, got);
  CloseHandle(f);
  return ok;
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateActCtxW(PCACTCTXW actCtx) {
  if (!actCtx || actCtx->cbSize < offsetof(ACTCTXW, lpApplicationName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  bool byModule = (actCtx->dwFlags & ACTCTX_FLAG_HMODULE_VALID) && actCtx->cbSize >= sizeof(ACTCTXW);
  if (!byModule && (!actCtx->lpSource || !*actCtx->lpSource)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string manifest;
  if (actCtx->dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) {
    if (!actCtx->lpResourceName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    // A source that is not there is a missing file, not a missing module.
    if (!byModule && GetFileAttributesW(actCtx->lpSource) == INVALID_FILE_ATTRIBUTES) return INVALID_HANDLE_VALUE;
    HMODULE module =
        byModule ? actCtx->hModule : plat::LoadModuleForPlatform(actCtx->lpSource, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return INVALID_HANDLE_VALUE;  // the load said why
    bool found = ReadManifestResource(module, actCtx->lpResourceName, &manifest);
    DWORD error = GetLastError();
    if (!byModule) FreeLibrary(module);
    if (!found) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
  } else if (!ReadManifestFile(actCtx->lpSource, &manifest)) {
    return INVALID_HANDLE_VALUE;
  }
  if (!LooksLikeManifest(manifest)) {
    SetLastError(ERROR_SXS_CANT_GEN_ACTCTX);
    return INVALID_HANDLE_VALUE;
  }
  auto* c = new ActCtx;
  if (actCtx->lpSource) c->source = actCtx->lpSource;
  c->manifest = std::move(manifest);
  std::lock_guard<std::mutex> g(Lock());
  Live().insert(c);
  return c;
}

void WINAPI AddRefActCtx(HANDLE actCtx) {
  std::lock_guard<std::mutex> g(Lock());
  AddRefLocked(Valid(actCtx));
}

void WINAPI ReleaseActCtx(HANDLE actCtx) {
  std::lock_guard<std::mutex> g(Lock());
  ReleaseLocked(Valid(actCtx));
}

BOOL WINAPI ActivateActCtx(HANDLE actCtx, ULONG_PTR* cookie) {
  if (!cookie) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(Lock());
  ActCtx* c = nullptr;
  if (actCtx && actCtx != INVALID_HANDLE_VALUE && !(c = Valid(actCtx))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  AddRefLocked(c);  // an active context stays alive until it is deactivated
  *cookie = g_nextCookie++;
  t_stack.push_back({*cookie, c});
  return TRUE;
}

BOOL WINAPI DeactivateActCtx(DWORD flags, ULONG_PTR cookie) {
  auto it = std::find_if(t_stack.begin(), t_stack.end(), [&](const Activation& a) { return a.cookie == cookie; });
  if (it == t_stack.end()) {
    SetLastError(ERROR_SXS_INVALID_DEACTIVATION);
    return FALSE;
  }
  // Later activations still on the stack are undone with it only when the
  // caller forces it.
  if (it + 1 != t_stack.end() && !(flags & DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION)) {
    SetLastError(ERROR_SXS_EARLY_DEACTIVATION);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(Lock());
  for (auto a = it; a != t_stack.end(); ++a) ReleaseLocked(a->ctx);
  t_stack.erase(it, t_stack.end());
  return TRUE;
}

BOOL WINAPI GetCurrentActCtx(HANDLE* actCtx) {
  if (!actCtx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(Lock());
  ActCtx* c = t_stack.empty() ? nullptr : t_stack.back().ctx;
  AddRefLocked(c);
  *actCtx = c;
  return TRUE;
}

}  // extern "C"

namespace plat {

std::u16string ActiveActCtxSource() {
  std::lock_guard<std::mutex> g(Lock());
  return t_stack.empty() || !t_stack.back().ctx ? std::u16string() : t_stack.back().ctx->source;
}

// Journalled inside a context and outside any, so that a test tells a load
// made in a module's context from one made without it.
void JournalInActCtx(std::string_view call, std::string_view what) {
  const std::u16string source = ActiveActCtxSource();
  std::string text(call);
  if (!what.empty()) text += " " + std::string(what);
  JournalAdd("actctx", source.empty() ? text : text + " in " + Utf8(source));
}

}  // namespace plat
