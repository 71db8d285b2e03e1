// The wizard's window text.
#include "settings_file.h"
#include "wizard.h"

std::u16string CMyWizard::CaptionText() const { return m_caption.empty() ? ReadWizardTitle() : m_caption; }
