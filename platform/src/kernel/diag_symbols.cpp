// Stack capture and symbol look-up over the dynamic loader: the return
// addresses come from backtrace, and each is named by the exported symbol
// that dladdr finds for it, demangled and without its parameter list, as the
// debugging helper gives undecorated names. Functions that a module does not
// export have no name here; their look-up fails with ERROR_MOD_NOT_FOUND
// outside any module and ERROR_NOT_FOUND inside one.
#include <cxxabi.h>
#include <dbghelp.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_lock;
bool g_initialised = false;

bool IsThisProcess(HANDLE process) {
  return process == GetCurrentProcess() || (process && GetProcessId(process) == GetCurrentProcessId());
}

// "ns::Class::Method(int) const" gives "ns::Class::Method"; C names stay.
std::string Undecorated(const char* symbol) {
  int status = -1;
  char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  if (status != 0 || !demangled) return symbol;
  std::string name(demangled);
  free(demangled);
  // The parameter list starts at the first "(" outside template arguments
  // that is not "(anonymous namespace)".
  int depth = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      --depth;
    } else if (c == '(' && depth == 0) {
      if (name.compare(i, 21, "(anonymous namespace)") == 0) i += 20;
      else return name.substr(0, i);
    }
  }
  return name;
}

}  // namespace

extern "C" {

USHORT WINAPI RtlCaptureStackBackTrace(ULONG framesToSkip, ULONG framesToCapture, PVOID* backTrace, PULONG hash) {
  if (!backTrace || framesToCapture == 0) return 0;
  // One more frame than asked: this function's own.
  ULONG want = framesToSkip + framesToCapture + 1;
  if (want > 0xFFFF) want = 0xFFFF;
  std::vector<void*> frames(want);
  int got = backtrace(frames.data(), static_cast<int>(want));
  ULONG count = 0, sum = 0;
  for (int i = static_cast<int>(framesToSkip) + 1; i < got && count < framesToCapture; ++i) {
    backTrace[count++] = frames[static_cast<size_t>(i)];
    sum += static_cast<ULONG>(reinterpret_cast<uintptr_t>(frames[static_cast<size_t>(i)]));
  }
  if (hash) *hash = sum;
  return static_cast<USHORT>(count);
}

BOOL WINAPI SymInitialize(HANDLE hProcess, PCSTR, BOOL) {
  if (!IsThisProcess(hProcess)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(g_lock);
  g_initialised = true;
  return TRUE;
}

BOOL WINAPI SymCleanup(HANDLE hProcess) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!IsThisProcess(hProcess) || !g_initialised) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  g_initialised = false;
  return TRUE;
}

BOOL WINAPI SymFromAddr(HANDLE hProcess, DWORD64 Address, PDWORD64 Displacement, PSYMBOL_INFO Symbol) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (!IsThisProcess(hProcess) || !g_initialised) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  if (!Symbol || Symbol->SizeOfStruct < sizeof(SYMBOL_INFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Dl_info info{};
  void* extra = nullptr;
  if (!dladdr1(reinterpret_cast<void*>(static_cast<uintptr_t>(Address)), &info, &extra, RTLD_DL_SYMENT)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (!info.dli_sname || !info.dli_saddr) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  std::string name = Undecorated(info.dli_sname);
  ULONG room = Symbol->MaxNameLen;
  size_t copied = room ? std::min<size_t>(name.size(), room - 1) : 0;
  if (room) {
    memcpy(Symbol->Name, name.data(), copied);
    Symbol->Name[copied] = 0;
  }
  Symbol->NameLen = static_cast<ULONG>(copied);
  Symbol->ModBase = reinterpret_cast<uintptr_t>(info.dli_fbase);
  Symbol->Address = reinterpret_cast<uintptr_t>(info.dli_saddr);
  const auto* entry = static_cast<const ElfW(Sym)*>(extra);
  Symbol->Size = entry ? static_cast<ULONG>(entry->st_size) : 0;
  Symbol->Value = 0;
  Symbol->Flags = 0;
  Symbol->Tag = 5;  // SymTagFunction
  if (Displacement) *Displacement = Address - Symbol->Address;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // extern "C"
