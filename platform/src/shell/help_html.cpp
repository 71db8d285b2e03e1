// HTML Help on a machine without a help viewer (see htmlhelp.h).
#include <htmlhelp.h>
#include <plat/machine.h>

#include <mutex>
#include <string>

namespace {

// Answers HtmlHelpW with a plain window in place of a help viewer. A request for a help file that
// exists is written to the journal, then shown as one shared window titled with that file's path.
// g_lock guards g_viewer, which both showing and closing read and change.
std::mutex g_lock;
HWND g_viewer = nullptr;

// The window that stands for the viewer, made on first use.
HWND Viewer(const std::u16string& title) {
  std::lock_guard<std::mutex> g(g_lock);
  // The window can be destroyed without passing through here, so a kept handle counts only while
  // IsWindow agrees.
  if (g_viewer && IsWindow(g_viewer)) {
    SetWindowTextW(g_viewer, title.c_str());
    return g_viewer;
  }
  WNDCLASSW wc = {};
  if (!GetClassInfoW(nullptr, u"HH Parent", &wc)) {
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"HH Parent";
    RegisterClassW(&wc);
  }
  g_viewer = CreateWindowExW(0, u"HH Parent", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
  return g_viewer;
}

}  // namespace

VX_EXTERN_C HWND WINAPI HtmlHelpW(HWND, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  if (uCommand == HH_CLOSE_ALL) {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_viewer && IsWindow(g_viewer)) DestroyWindow(g_viewer);
    g_viewer = nullptr;
    return nullptr;
  }
  if (!pszFile || (uCommand != HH_HELP_CONTEXT && uCommand != HH_DISPLAY_TOPIC)) return nullptr;
  // "file.chm::/topic.htm>window": the file is what stands before "::".
  std::u16string spec(pszFile);
  std::u16string file = spec.substr(0, spec.find(u"::"));
  // Needed when no topic is given: "a.chm>main" has no "::", so the cut above keeps it whole and
  // this one leaves "a.chm".
  if (size_t w = file.find(u'>'); w != std::u16string::npos) file.resize(w);
  DWORD attrs = GetFileAttributesW(file.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  std::string what = uCommand == HH_HELP_CONTEXT ? "context " + std::to_string(static_cast<unsigned long long>(dwData))
                                                 : std::string("topic");
  plat::JournalAdd("help", what + "|" + plat::Utf8(spec));
  return Viewer(file);
}
