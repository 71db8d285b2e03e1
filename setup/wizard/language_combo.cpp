// The pages' language combo.
#include "language_combo.h"

#include <string>

#include "main_manage.h"

// Ties the language drop-down to the frame's m_Languages: one function fills it and the other
// restarts the installer on a new choice. The combo's positions serve as indexes into m_Languages,
// so the list must keep that order.
int FillLanguageCombo(CComboBox& combo, CDlg_MainManage* frame) {
  OutputDebugStringW((std::u16string(u"UI language: ") + frame->m_UiLanguage).c_str());
  combo.ResetContent();
  int selected = -1;
  for (size_t i = 0; i < frame->m_Languages.size(); ++i) {
    const LanguageEntry& language = frame->m_Languages[i];
    int at = combo.AddString(language.displayName.c_str());
    if (selected < 0 && language.name == frame->m_UiLanguage) selected = at;
  }
  combo.SetCurSel(selected);
  if (frame->m_bPackageInstalled) combo.EnableWindow(FALSE);
  return selected;
}

void OnLanguageComboChanged(CComboBox& combo, CDlg_MainManage* frame, int* index) {
  int selected = combo.GetCurSel();
  // Picking the current entry again, or having no selection (-1), restarts nothing.
  if (selected == *index || selected < 0 || static_cast<size_t>(selected) >= frame->m_Languages.size()) return;
  *index = selected;
  frame->RestartWithLanguage(frame->m_Languages[static_cast<size_t>(selected)].name.c_str());
}
