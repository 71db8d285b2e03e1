// GetOpenFileNameW: the open-file dialog. The user types a name into the
// file name field (edt1), relative to the dialog's folder or a full path,
// picks a file type (cmb1) and presses OK. A name of a folder opens that
// folder; a name with wildcards is no file; with OFN_PATHMUSTEXIST a name in
// a missing folder brings a warning box and the dialog stays. On success the
// full path goes into lpstrFile (with nFileOffset, nFileExtension,
// lpstrFileTitle and nFilterIndex), and the current folder becomes the
// file's folder unless OFN_NOCHANGEDIR.
#include <dlgs.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dlg_build.h"

namespace {

// EndDialog results besides 0 (cancelled) and 1 (chosen).
constexpr INT_PTR kBufferTooSmall = 2;

struct FileDialog {
  OPENFILENAMEW* ofn;
  std::u16string folder;
};

FileDialog* DialogOf(HWND dlg) { return reinterpret_cast<FileDialog*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

std::u16string WindowText(HWND hwnd) {
  std::u16string s(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(hwnd, s.data(), static_cast<int>(s.size()))));
  return s;
}

bool IsFolder(const std::u16string& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string FullPath(const std::u16string& path) {
  WCHAR buf[MAX_PATH * 4];
  DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, buf, nullptr);
  return n && n < MAX_PATH * 4 ? std::u16string(buf, n) : path;
}

std::u16string CurrentFolder() {
  WCHAR buf[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buf);
  return n && n < MAX_PATH * 4 ? std::u16string(buf, n) : std::u16string();
}

// The descriptions of a filter of description/pattern pairs.
std::vector<std::u16string> FilterNames(LPCWSTR filter) {
  std::vector<std::u16string> names;
  for (LPCWSTR p = filter; p && *p;) {
    std::u16string name = p;
    p += name.size() + 1;
    if (!*p) break;  // a description without its pattern ends the list
    p += std::u16string_view(p).size() + 1;
    names.push_back(std::move(name));
  }
  return names;
}

void Init(HWND dlg, FileDialog* d) {
  OPENFILENAMEW* ofn = d->ofn;
  if (ofn->lpstrTitle) SetWindowTextW(dlg, ofn->lpstrTitle);
  // The initial name may carry the folder to start in.
  // The caller's initial name need not be terminated inside its buffer.
  std::u16string name(ofn->lpstrFile, ofn->nMaxFile);
  name.resize(name.find(u'\0') == std::u16string::npos ? name.size() : name.find(u'\0'));
  size_t slash = name.find_last_of(u"\\/");
  if (slash != std::u16string::npos && !PathIsRelativeW(name.c_str()) && IsFolder(name.substr(0, slash + 1))) {
    d->folder = FullPath(name.substr(0, slash + 1));
    name.erase(0, slash + 1);
  } else if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir && IsFolder(ofn->lpstrInitialDir)) {
    d->folder = FullPath(ofn->lpstrInitialDir);
  } else {
    d->folder = CurrentFolder();
  }
  SetDlgItemTextW(dlg, edt1, name.c_str());
  HWND types = GetDlgItem(dlg, cmb1);
  std::vector<std::u16string> names = FilterNames(ofn->lpstrFilter);
  for (const std::u16string& n : names) SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  DWORD index = ofn->nFilterIndex ? ofn->nFilterIndex - 1 : 0;
  SendMessageW(types, CB_SETCURSEL, index < names.size() ? index : 0, 0);
}

// Copies the chosen path into the caller's record; false when lpstrFile is
// too small (its first character then holds the size needed).
bool Answer(OPENFILENAMEW* ofn, HWND dlg, const std::u16string& path) {
  if (path.size() + 1 > ofn->nMaxFile) {
    ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(path.size() + 1, 0xFFFF));
    return false;
  }
  path.copy(ofn->lpstrFile, path.size());
  ofn->lpstrFile[path.size()] = 0;
  size_t nameAt = path.find_last_of(u'\\') + 1;
  size_t dot = path.find_last_of(u'.');
  ofn->nFileOffset = static_cast<WORD>(nameAt);
  // No extension: the offset of the terminator; a name ending in ".": 0.
  if (dot == std::u16string::npos || dot < nameAt)
    ofn->nFileExtension = static_cast<WORD>(path.size());
  else
    ofn->nFileExtension = static_cast<WORD>(dot + 1 == path.size() ? 0 : dot + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
    std::u16string title = path.substr(nameAt, ofn->nMaxFileTitle - 1);
    title.copy(ofn->lpstrFileTitle, title.size());
    ofn->lpstrFileTitle[title.size()] = 0;
  }
  LRESULT type = SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0);
  if (type >= 0) ofn->nFilterIndex = static_cast<DWORD>(type) + 1;
  if (!(ofn->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryW(path.substr(0, nameAt).c_str());
  return true;
}

// OK: a file name ends the dialog; a folder name opens the folder.
void OnOk(HWND dlg, FileDialog* d) {
  std::u16string text = WindowText(GetDlgItem(dlg, edt1));
  if (text.empty() || text.find_first_of(u"*?") != std::u16string::npos) return;
  std::u16string path = FullPath(PathIsRelativeW(text.c_str()) ? d->folder + u"\\" + text : text);
  if (IsFolder(path)) {
    d->folder = path;
    SetDlgItemTextW(dlg, edt1, u"");
    return;
  }
  std::u16string parent = path.substr(0, path.find_last_of(u'\\') + 1);
  if ((d->ofn->Flags & OFN_PATHMUSTEXIST) && !IsFolder(parent)) {
    WCHAR caption[256];
    GetWindowTextW(dlg, caption, 256);
    MessageBoxW(dlg, (path + u"\nPath does not exist.\nCheck the path and try again.").c_str(), caption,
                MB_OK | MB_ICONWARNING);
    SetFocus(GetDlgItem(dlg, edt1));
    return;
  }
  EndDialog(dlg, Answer(d->ofn, dlg, path) ? 1 : kBufferTooSmall);
}

INT_PTR CALLBACK OpenFileProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(dlg, DWLP_USER, lParam);
    Init(dlg, reinterpret_cast<FileDialog*>(lParam));
    return TRUE;
  }
  FileDialog* d = DialogOf(dlg);
  if (msg != WM_COMMAND || !d || HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: OnOk(dlg, d); return TRUE;
    case IDCANCEL: EndDialog(dlg, 0); return TRUE;
    default: return FALSE;
  }
}

plat::wm::DialogTemplate OpenFileTemplate() {
  using plat::res::kClassButton;
  using plat::res::kClassComboBox;
  using plat::res::kClassEdit;
  using plat::res::kClassStatic;
  plat::wm::DialogTemplate t = plat::wm::CommonDialogTemplate(260, 80, u"Open");
  plat::wm::AddControl(&t, kClassStatic, -1, SS_LEFT, 8, 10, 60, 8, u"File &name:");
  plat::wm::AddControl(&t, kClassEdit, edt1, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 70, 8, 182, 12);
  plat::wm::AddControl(&t, kClassStatic, -1, SS_LEFT, 8, 28, 60, 8, u"Files of &type:");
  plat::wm::AddControl(&t, kClassComboBox, cmb1, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 70, 26, 182, 60);
  plat::wm::AddControl(&t, kClassButton, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 146, 58, 50, 14, u"&Open");
  plat::wm::AddControl(&t, kClassButton, IDCANCEL, WS_TABSTOP, 202, 58, 50, 14, u"Cancel");
  return t;
}

}  // namespace

extern "C" BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW ofn) {
  if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)) {
    plat::wm::SetCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (!ofn->lpstrFile || !ofn->nMaxFile) {
    plat::wm::SetCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  FileDialog d{ofn, {}};
  INT_PTR r = plat::wm::RunCommonDialog(OpenFileTemplate(), ofn->hwndOwner, &OpenFileProc, reinterpret_cast<LPARAM>(&d));
  if (r == kBufferTooSmall) plat::wm::SetCommDlgError(FNERR_BUFFERTOOSMALL);
  return r == 1;
}
