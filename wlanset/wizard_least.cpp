// The wizard frame for a build without its pages: an empty frame that ends
// at once.
#include "wizard.h"

CMyWizard::CMyWizard() : CDialog(140u) {}

INT_PTR CMyWizard::DoModal() { return IDCANCEL; }
