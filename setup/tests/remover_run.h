// The installed uninstall build as a user runs it to remove everything, for
// the tests that install and remove again.
#pragma once

#include <gtest/gtest.h>
#include <plat/process.h>
#include <plat/uitest.h>

#include <functional>
#include <string>

#include "quikinst_app.h"
#include "uninst_complete.h"
#include "uninst_list.h"
#include "uninst_main_manage.h"

namespace setup_test {

// The uninstall build started from its installed path `program`, played in
// this process and driven through its wizard: `atList` looks at the frame as
// it first shows, then Delete all, Finish once the removal has ended and
// `restartAnswer` to the restart question. Its batch then takes the program
// once the process has let it go.
inline void RunInstalledRemover(const std::u16string& program, int restartAnswer,
                                const std::function<void(CDlg_UnistallMainManage*)>& atList = nullptr) {
  g_bUninstallBuild = 1;
  g_pfnMakeUninstallFrame = &MakeUninstallFrame;
  plat::SetProgramImagePath(program);
  plat::SetProgramCommandLine(u"\"" + program + u"\"");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    auto* frame = dynamic_cast<CDlg_UnistallMainManage*>(CWnd::FromHandlePermanent(dialog));
    ASSERT_NE(frame, nullptr);
    if (atList) atList(frame);
    ASSERT_TRUE(plat::uitest::Click(frame->m_pListPage->m_btnDeleteAll.m_hWnd));
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame->UninstallPage == kUninstallDonePage; }, 600000));
    plat::ScriptMessageBox(restartAnswer);
    ASSERT_TRUE(plat::uitest::Click(frame->m_pDonePage->m_btnFinish.m_hWnd));
  });
  try {
    CQuikinstApp app;
    AfxWinMain();
  } catch (const plat::ProcessExit& e) {
    ADD_FAILURE() << "the uninstaller ended with " << e.code;
  }
  AfxSetResourceHandle(nullptr);
  g_bUninstallBuild = 0;
  std::u16string batch;
  ASSERT_TRUE(SelfDeleteBatchPath(program.c_str(), &batch));
  EXPECT_TRUE(plat::uitest::PumpUntil(
      [&] {
        return GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES &&
               GetFileAttributesW(batch.c_str()) == INVALID_FILE_ATTRIBUTES;
      },
      120000));
}

}  // namespace setup_test
