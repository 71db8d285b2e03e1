// CDialog: dialogs from templates of the current resource module. The
// window manager builds the dialog; the object attaches when the dialog
// window is created and from then on sees every message first. DoModal runs the framework's
// own modal loop so that messages pass PreTranslateMessage.
#include "mfc_internal.h"
#include "wm_window.h"

// Takes a dialog from its template to its result. FindTemplate locates the resource,
// CreateFromTemplate builds the window with the object as its init parameter, and AfxDlgProc
// answers WM_INITDIALOG through OnInitDialog, which fills the controls. DoModal then runs the loop
// for as long as ContinueModal allows. OnOK and OnCancel finish through EndDialog, which leaves
// the outcome in m_bEnded and m_nModalResult. UpdateData has DoDataExchange move values between
// members and controls, and the DDX functions handle one value each, in the direction set by
// m_bSaveAndValidate.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEW(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}

// The pointer is kept as given, since it may hold an id rather than text, so a real name must stay
// valid until the template has been looked up.
CDialog::CDialog(LPCWSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;  // the object's map has seen it already
  CDialog* dlg = reinterpret_cast<CDialog*>(lParam);
  // lParam is the object that CreateFromTemplate passed. OnInitDialog runs only if that object is
  // attached to this very window.
  if (!dlg || dlg->m_hWnd != hwnd) return TRUE;
  afx_detail::CurrentMessageScope scope(hwnd, message, wParam, lParam);
  // TRUE lets the system place the focus; a handler that has set the focus itself returns FALSE.
  return dlg->OnInitDialog();
}

// The template comes from the current resource module only (the program's
// own module unless the program set another, such as a language module): a
// module that lacks it makes the dialog fail rather than show the program's
// own page.
const void* CDialog::FindTemplate(UINT* size) {
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC res = ::FindResourceW(module, m_lpszTemplateName, MAKEINTRESOURCEW(5) /* RT_DIALOG */);
  if (!res) return nullptr;
  HGLOBAL data = ::LoadResource(module, res);
  const void* bytes = data ? ::LockResource(data) : nullptr;
  if (!bytes) return nullptr;
  if (size) *size = ::SizeofResource(module, res);
  // Remembered because CreateFromTemplate must create the dialog with the module the template came
  // from.
  m_hTemplateModule = module;
  return bytes;
}

BOOL CDialog::CreateFromTemplate(const void* dialogTemplate, HWND owner) {
  // One object serves one window at a time.
  if (m_hWnd) return FALSE;
  // Cleared before creation, because OnInitDialog runs inside it and may already call EndDialog.
  m_bEnded = false;
  afx_detail::CreatingScope creating(this);
  HWND hwnd = ::CreateDialogIndirectParamW(m_hTemplateModule, static_cast<LPCDLGTEMPLATEW>(dialogTemplate), owner,
                                           &AfxDlgProc, reinterpret_cast<LPARAM>(this));
  // A window alone is not enough: it must also be the one attached to this object.
  return hwnd && hwnd == m_hWnd;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) { return Create(MAKEINTRESOURCEW(templateId), parent); }

BOOL CDialog::Create(LPCWSTR templateName, CWnd* parent) {
  m_lpszTemplateName = templateName;
  // A null parent keeps the one given to the constructor.
  if (parent) m_pParentWnd = parent;
  const void* t = FindTemplate(nullptr);
  if (!t) return FALSE;
  return CreateFromTemplate(t, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEW dialogTemplate, CWnd* parent) {
  if (parent) m_pParentWnd = parent;
  // No lookup happens for a template in memory, so the module is recorded here instead.
  m_hTemplateModule = AfxGetResourceHandle();
  return CreateFromTemplate(dialogTemplate, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
}

INT_PTR CDialog::DoModal() {
  const void* t = FindTemplate(nullptr);
  // -1 stands for a dialog that could not be made; IDOK and IDCANCEL are positive.
  if (!t) return -1;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    // A dialog that is itself the main window must not become its own owner.
    if (main && main != this) owner = main->m_hWnd;
  }
  // The given parent may be a child window, while the window to own the dialog and be disabled is
  // its top-level one.
  if (owner) owner = ::GetAncestor(owner, GA_ROOT);
  // Only an owner that was enabled is disabled here and enabled again later. A nested dialog thus
  // leaves alone an owner that an outer one disabled.
  bool ownerDisabled = owner && ::IsWindowEnabled(owner);
  if (ownerDisabled) ::EnableWindow(owner, FALSE);
  // Set before creation, so that a result given in OnInitDialog is not overwritten.
  m_nModalResult = -1;
  if (CreateFromTemplate(t, owner)) {
    INT_PTR ended = 0;
    // A dialog ended during its own initialization is never shown.
    if (!m_bEnded && !plat::wm::DialogEnded(m_hWnd, &ended)) ShowWindow(SW_SHOWNORMAL);
    m_bModalLoop = true;
    RunModalLoop();
    // Also picks up a result set by calling the system's EndDialog on the handle, which bypasses
    // this class's method.
    if (m_hWnd && plat::wm::DialogEnded(m_hWnd, &ended)) m_nModalResult = static_cast<int>(ended);
  }
  // The owner comes back before the dialog goes, so that it is activated.
  if (ownerDisabled) ::EnableWindow(owner, TRUE);
  // The window may already be gone when the loop ends.
  if (m_hWnd) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    DestroyWindow();
  }
  return m_nModalResult;
}

void CDialog::EndDialog(int result) {
  // Ends the loop through ContinueModal; the window itself stays until DoModal destroys it.
  m_bEnded = true;
  m_nModalResult = result;
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

BOOL CDialog::ContinueModal() {
  // The loop stops when any of these says so: the base flag or window, this object's EndDialog, or
  // the window manager's own record.
  return CWnd::ContinueModal() && !m_bEnded && !plat::wm::DialogEnded(m_hWnd, nullptr);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed exchange keeps the dialog open, so the user can correct the entry. OnCancel skips the
  // exchange, leaving the members as they were.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  // Without a window there are no controls to exchange with, which counts as failure.
  if (!m_hWnd) return FALSE;
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) { return m_hWnd && PreTranslateInput(msg); }

// ---- The modal loop ---------------------------------------------------------------------------
BOOL CWnd::ContinueModal() { return m_bModalLoop && m_hWnd && ::IsWindow(m_hWnd); }

void CWnd::EndModalLoop(int result) {
  m_nModalResult = result;
  m_bModalLoop = false;
  if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wakes the loop
}

int CWnd::RunModalLoop() {
  // Must be set before the loop starts, because ContinueModal tests it.
  m_bModalLoop = true;
  plat::wm::RunModalMessageLoop(m_hWnd, plat::wm::LoopFilter{&afx_detail::AfxLoopFilter}, [this] { return ContinueModal() != 0; });
  m_bModalLoop = false;
  return m_nModalResult;
}

// ---- Data exchange -------------------------------------------------------------------------------
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // The exchange runs again on each UpdateData, but a control is attached only the first time.
  if (control.m_hWnd) return;
  if (!control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd)) dx->Fail();
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  if (dx->m_bSaveAndValidate)
    dx->m_pDlgWnd->GetDlgItemText(id, value);
  else
    dx->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  if (!dx->m_bSaveAndValidate) {
    // The TRUE marks the number as signed: -5 passes through UINT as 4294967291 and is still shown
    // as -5.
    dx->m_pDlgWnd->SetDlgItemInt(id, static_cast<UINT>(value), TRUE);
    return;
  }
  BOOL ok = FALSE;
  int v = static_cast<int>(dx->m_pDlgWnd->GetDlgItemInt(id, &ok, TRUE));
  // Text that is not a number fails the exchange and leaves the member's old value.
  if (ok)
    value = v;
  else
    dx->Fail();
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(dx->m_pDlgWnd->SendDlgItemMessage(id, BM_GETCHECK));
  else
    dx->m_pDlgWnd->SendDlgItemMessage(id, BM_SETCHECK, static_cast<WPARAM>(value));
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND control = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
  if (!control) {
    dx->Fail();
    return;
  }
  // Stays -1 when no button of the group is checked. In the other direction, -1 matches no index
  // and so clears them all.
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  do {
    if (::SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
      if (dx->m_bSaveAndValidate) {
        if (::SendMessageW(control, BM_GETCHECK, 0, 0) != 0) value = index;
      } else {
        ::SendMessageW(control, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      // Only radio buttons count: in a group of radio, label, radio, the second radio has index 1.
      ++index;
    }
    // The group ends before the next control with WS_GROUP. The test comes after the step, because
    // the first button normally carries that style itself.
    control = ::GetWindow(control, GW_HWNDNEXT);
  } while (control && !(::GetWindowLongW(control, GWL_STYLE) & WS_GROUP));
}

// An index of -1 means no selection in both directions.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(dx->m_pDlgWnd->SendDlgItemMessage(id, CB_GETCURSEL));
  else
    dx->m_pDlgWnd->SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(index));
}
