// The UI language choice of the wizard's pages: a drop-down list of the
// frame's offered languages whose change restarts the installer in the
// chosen language.
#pragma once

#include <afxwin.h>

class CDlg_MainManage;

// Fills `combo` with the display names of the frame's languages and selects
// the UI language's entry (none when it is not offered); disabled when the
// package is installed already. The selected index (-1 for none).
int FillLanguageCombo(CComboBox& combo, CDlg_MainManage* frame);
// A change of the combo's selection: when it differs from `*index` it is
// remembered there and the installer restarts in that language.
void OnLanguageComboChanged(CComboBox& combo, CDlg_MainManage* frame, int* index);
