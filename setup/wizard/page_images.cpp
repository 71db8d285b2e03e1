// The image module's turn while a page loads its pictures.
#include "page_images.h"

#include "main_manage.h"

PageImageScope::PageImageScope(const CDlg_MainManage* frame) : m_hPrevious(AfxGetResourceHandle()) {
  if (frame && frame->m_bUseImageDll && frame->m_hImageDll) AfxSetResourceHandle(frame->m_hImageDll);
}

PageImageScope::~PageImageScope() { AfxSetResourceHandle(m_hPrevious); }
