// The prerequisite check of the install routes, in its least form: every
// installation may start.
#include "install_one_key.h"

bool CheckInstallPrerequisites(CDlg_MainManage*) { return true; }
