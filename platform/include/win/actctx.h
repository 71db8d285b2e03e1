// Activation contexts: the manifest a module carries (resource type
// RT_MANIFEST) made into a context that a thread activates around the
// code that should see it, as a UI module does for its property pages.
#pragma once

#include <win/base.h>

#ifndef ERROR_SXS_CANT_GEN_ACTCTX
#define ERROR_SXS_CANT_GEN_ACTCTX 14001L
#define ERROR_SXS_EARLY_DEACTIVATION 14084L
#define ERROR_SXS_INVALID_DEACTIVATION 14085L
#endif

typedef struct tagACTCTXW {
  ULONG cbSize;
  DWORD dwFlags;
  LPCWSTR lpSource;  // a manifest file, or the module holding the manifest resource
  USHORT wProcessorArchitecture;
  LANGID wLangId;
  LPCWSTR lpAssemblyDirectory;
  LPCWSTR lpResourceName;
  LPCWSTR lpApplicationName;
  HMODULE hModule;
} ACTCTXW, *PACTCTXW;
typedef const ACTCTXW* PCACTCTXW;

#define ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID 0x00000001u
#define ACTCTX_FLAG_LANGID_VALID 0x00000002u
#define ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID 0x00000004u
#define ACTCTX_FLAG_RESOURCE_NAME_VALID 0x00000008u
#define ACTCTX_FLAG_SET_PROCESS_DEFAULT 0x00000010u
#define ACTCTX_FLAG_APPLICATION_NAME_VALID 0x00000020u
#define ACTCTX_FLAG_HMODULE_VALID 0x00000080u
#define DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION 0x00000001u

VX_BEGIN_C
// INVALID_HANDLE_VALUE (with the last error) when the manifest cannot be found or read.
VX_EXPORT HANDLE WINAPI CreateActCtxW(PCACTCTXW actCtx);
VX_EXPORT void WINAPI AddRefActCtx(HANDLE actCtx);
VX_EXPORT void WINAPI ReleaseActCtx(HANDLE actCtx);
// Pushes the context on the thread's activation stack; the cookie names the
// activation for DeactivateActCtx, which must undo activations in reverse order.
VX_EXPORT BOOL WINAPI ActivateActCtx(HANDLE actCtx, ULONG_PTR* cookie);
VX_EXPORT BOOL WINAPI DeactivateActCtx(DWORD flags, ULONG_PTR cookie);
// The thread's active context (null for the process default), with a reference for the caller.
VX_EXPORT BOOL WINAPI GetCurrentActCtx(HANDLE* actCtx);
VX_END_C
