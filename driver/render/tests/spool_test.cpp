#include "decoded_job.h"

namespace {

using namespace rendertest;

class Spool : public MarkedPages {};

// The printer's view of spooled jobs: what is sent during the job and what
// the replay adds at its end, in order.
TEST_F(Spool, ReplayOrders) {
  struct Case {
    const char* what;
    WORD copies;
    bool collate;
    bool reverse;
    short dmDuplex;
    int pages;
    const char* order;
  };
  const Case cases[] = {
      {"collate 3 copies, 2 pages", 3, true, false, DMDUP_SIMPLEX, 2, "D 1 2 1 2 1 2 E"},
      {"collate 3 copies, 1 page", 3, true, false, DMDUP_SIMPLEX, 1, "D 1 1 1 E"},
      {"collate 2 copies, 4 pages", 2, true, false, DMDUP_SIMPLEX, 4, "D 1 2 3 4 1 2 3 4 E"},
      {"reverse, 1 page", 1, false, true, DMDUP_SIMPLEX, 1, "D 1 E"},
      {"reverse, 4 pages", 1, false, true, DMDUP_SIMPLEX, 4, "D 4 3 2 1 E"},
      {"reverse, 5 pages", 1, false, true, DMDUP_SIMPLEX, 5, "D 5 4 3 2 1 E"},
      {"collate 2 copies and reverse", 2, true, true, DMDUP_SIMPLEX, 2, "D 2 1 2 1 E"},
      {"manual duplex, 1 page", 1, false, false, DMDUP_HORIZONTAL, 1, "D 1 X 0 E"},
      {"manual duplex, 4 pages", 1, false, false, DMDUP_HORIZONTAL, 4, "D 1 3 X 4 2 E"},
      {"manual duplex, 5 pages", 1, false, false, DMDUP_HORIZONTAL, 5, "D 1 3 5 X 0 4 2 E"},
      // Every page once: side one forward, side two last first.
      {"manual duplex and reverse, 5 pages", 1, false, true, DMDUP_HORIZONTAL, 5, "D 1 3 5 X 0 4 2 E"},
      {"manual duplex and reverse, 4 pages", 1, false, true, DMDUP_VERTICAL, 4, "D 1 3 X 4 2 E"},
      {"manual duplex, collate 2 copies, 3 pages", 2, true, false, DMDUP_HORIZONTAL, 3, "D 1 3 1 3 X 0 2 0 2 E"},
      {"collate 1 copy: no spooling", 1, true, false, DMDUP_SIMPLEX, 2, "D 1 2 E"},
      {"uncollated copies go to the printer", 3, false, false, DMDUP_SIMPLEX, 2, "D 1 2 E"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpMarked(u"SpoolOrder" + plat::Utf16(std::to_string(++n)));
    DriverDevmode dm = MakeA6Devmode();
    dm.dmPublic.dmCopies = (short)c.copies;
    dm.dmPublic.dmCollate = c.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    dm.dmPublic.dmDuplex = c.dmDuplex;
    dm.dmPrivate.ReverseOrder = c.reverse ? 1 : 0;
    StartJob(dm);
    PrintMarkedPages(1, c.pages);
    const bool spools = JobSpools(Pdev());
    // The files exist while the job runs, in the user's templates folder.
    EXPECT_EQ(Prefixes(FilesIn(ShellFolder(CSIDL_TEMPLATES))),
              spools ? std::vector<std::string>({"he", "ps"}) : std::vector<std::string>{});
    EXPECT_TRUE(h_.EndDoc());
    EXPECT_EQ(Printed().order, c.order);
    // The replay goes through the module's own write.
    EXPECT_EQ(rec_.safeWrites() > 0, spools);
    EXPECT_TRUE(FilesIn(ShellFolder(CSIDL_TEMPLATES)).empty());
    CloseJob();
  }
}

TEST_F(Spool, FilesAreDeletedAfterAnAbort) {
  for (bool engineAbort : {true, false}) {
    SetUpMarked(engineAbort ? u"AbortedByEngine" : u"AbortedByFlag");
    DriverDevmode dm = MakeA6Devmode();
    dm.dmPrivate.ReverseOrder = 1;
    dm.dmPrivate.MultipleUp = 4;
    StartJob(dm);
    PrintMarkedPages(1, 2);
    EXPECT_EQ(Prefixes(FilesIn(ShellFolder(CSIDL_TEMPLATES))), (std::vector<std::string>{"he", "pn", "ps"}));
    plat::EngineSetAbort(engineAbort);
    h_.EndDoc(engineAbort ? 0 : ED_ABORTDOC);
    plat::EngineSetAbort(false);
    EXPECT_TRUE(FilesIn(ShellFolder(CSIDL_TEMPLATES)).empty());
    EXPECT_EQ(Printed().order, "");
    CloseJob();
  }
}

// A page drawn and then aborted is gone: the next document of the same
// device context starts on a white page.
TEST_F(Spool, AnAbortedPageDoesNotReturnInTheNextDocument) {
  int n = 0;
  for (bool engineAbort : {true, false}) {
    for (short nup : {1, 4}) {
      SCOPED_TRACE(testing::Message() << (engineAbort ? "engine abort" : "ED_ABORTDOC") << ", nup " << nup);
      SetUpMarked(u"AbortThenNew" + plat::Utf16(std::to_string(++n)));
      DriverDevmode dm = MakeA6Devmode();
      dm.dmPrivate.MultipleUp = nup;
      dm.dmPrivate.PageOrder = 2;
      StartJob(dm);
      ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvSurfaceCall>(INDEX_DrvStartPage)(h_.so));
      DrawMarks(Pdev()->pageBuffer, Pdev()->printableWidth, 3);
      plat::EngineSetAbort(engineAbort);
      h_.EndDoc(engineAbort ? 0 : ED_ABORTDOC);
      plat::EngineSetAbort(false);
      ASSERT_TRUE(h_.StartDoc());
      EXPECT_TRUE(PrintMarked(0));
      EXPECT_TRUE(h_.EndDoc());
      PrintedJob job = Printed();
      ASSERT_EQ(job.pages.size(), 1u);
      EXPECT_EQ(job.pages[0].BlackCount(), 0u);
      CloseJob();
    }
  }
}

TEST_F(Spool, WithoutATemplatesFolderTheFilesGoToTheUsersTemporaryFolder) {
  SetUpMarked(u"NoTemplatesPrinter");
  const std::string templates = ShellFolder(CSIDL_TEMPLATES);
  ASSERT_FALSE(templates.empty());
  ASSERT_TRUE(RemoveDirectoryW(plat::Utf16(templates).c_str()));
  const std::vector<std::string> tempBefore = FilesIn(UserTempFolder());
  DriverDevmode dm = MakeA6Devmode();
  dm.dmPrivate.ReverseOrder = 1;
  dm.dmPrivate.MultipleUp = 2;
  StartJob(dm);
  PrintMarkedPages(1, 1);
  std::vector<std::string> added;
  for (const auto& f : FilesIn(UserTempFolder()))
    if (std::find(tempBefore.begin(), tempBefore.end(), f) == tempBefore.end()) added.push_back(f);
  EXPECT_EQ(Prefixes(added), (std::vector<std::string>{"he", "pn", "ps"}));
  // Nothing lies in a folder of all users.
  for (int csidl : {CSIDL_COMMON_APPDATA, CSIDL_COMMON_TEMPLATES, CSIDL_COMMON_DOCUMENTS})
    for (const auto& f : FilesIn(ShellFolder(csidl))) EXPECT_NE(f.substr(0, 2), "ps") << f;
  EXPECT_TRUE(h_.EndDoc());
  EXPECT_EQ(FilesIn(UserTempFolder()), tempBefore);
  EXPECT_EQ(Printed().order, "D 1 E");
}

// A page that fails half-way leaves none of its bytes in the page file: the
// replay carries only whole pages.
TEST_F(Spool, AFailedPageLeavesNothingInThePageFile) {
  SetUpMarked(u"FailedSpoolPage");
  DriverDevmode dm = MakeA6Devmode();
  dm.dmPrivate.ReverseOrder = 1;
  StartJob(dm);
  PrintMarkedPages(1, 1);
  const DWORD firstPage = Pdev()->pageSizes[0];
  // The start of page is written, the page itself fails.
  rec_.fail("CmdSendPage", 1);
  EXPECT_FALSE(PrintMarked(2));
  EXPECT_EQ(Pdev()->spooledPages, 1u);
  EXPECT_EQ(Pdev()->pageSizes[1], 0u);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(Pdev()->pageSpoolFile, &size));
  EXPECT_EQ(size.QuadPart, (LONGLONG)firstPage);
  PrintMarkedPages(2, 3);
  EXPECT_TRUE(h_.EndDoc());
  EXPECT_EQ(Printed().order, "D 3 2 1 E");
}

// A failed replay, last sheet or filler page fails the end of the job, but
// a document begun at the printer is still ended, and the files go. A job
// whose start lay only in its header file gets no lone end of document.
TEST_F(Spool, FailuresAtTheEndStillEndTheDocument) {
  struct Case {
    const char* what;
    short dmDuplex;
    bool reverse;
    short nup;
    int pages;
    const char* failCall;    // a recording-module call that fails once at the end
    int failPrinterWrites;   // printer writes that fail at the end
    const char* order;
  };
  const Case cases[] = {
      {"replay write fails", DMDUP_SIMPLEX, true, 1, 2, nullptr, 1, ""},
      {"filler page fails", DMDUP_HORIZONTAL, false, 1, 1, "CmdStartPage", 0, ""},
      {"last sheet fails", DMDUP_SIMPLEX, false, 4, 1, "CmdSendPage", 0, "D E"},
      {"duplex command fails", DMDUP_HORIZONTAL, false, 1, 2, "SendDuplexCmd", 0, "D 1 E"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpMarked(u"FailAtEnd" + plat::Utf16(std::to_string(++n)));
    DriverDevmode dm = MakeA6Devmode();
    dm.dmPublic.dmDuplex = c.dmDuplex;
    dm.dmPrivate.ReverseOrder = c.reverse ? 1 : 0;
    dm.dmPrivate.MultipleUp = c.nup;
    dm.dmPrivate.PageOrder = 2;
    StartJob(dm);
    PrintMarkedPages(1, c.pages);
    if (c.failCall) rec_.fail(c.failCall, 1);
    if (c.failPrinterWrites) plat::SpoolerFailWrites(c.failPrinterWrites);
    EXPECT_FALSE(h_.EndDoc());
    const std::vector<std::string> names = rec_.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "CmdEndDoc"), *c.order ? 1 : 0);
    EXPECT_EQ(Printed().order, c.order);
    EXPECT_TRUE(FilesIn(ShellFolder(CSIDL_TEMPLATES)).empty());
    CloseJob();
  }
}

TEST_F(Spool, AJobWithoutPagesReplaysItsHeaderAndFails) {
  SetUpMarked(u"EmptySpoolJob");
  DriverDevmode dm = MakeA6Devmode();
  dm.dmPrivate.ReverseOrder = 1;
  StartJob(dm);
  ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvSurfaceCall>(INDEX_DrvStartPage)(h_.so));
  EXPECT_FALSE(h_.EndDoc());
  EXPECT_EQ(Printed().order, "D E");
}

// A hand-over that fails at any of its steps leaves the whole job with the
// old PDEV, which the engine keeps: the dropped new PDEV holds no file of
// it, and the old one prints on to the end of the job.
TEST_F(Spool, AFailedResetPdevLeavesTheJobWithTheOldPdev) {
  struct Case {
    const char* what;
    short nupBefore, nupAfter;
    short duplexBefore;
    bool reverseBefore, reverseAfter;
    int pages;              // printed before the hand-over
    const char* failCall;   // a recording-module call that fails once
    int failWrites;         // printer writes that fail
    bool noFolders;         // no folder takes a new job file
    const char* order;      // the whole job, printed by the old PDEV
  };
  const Case cases[] = {
      {"the old layout's last sheet fails", 4, 1, DMDUP_SIMPLEX, false, false, 2, "CmdSendPage", 0, false, "D 3 E"},
      {"the filler page fails", 4, 4, DMDUP_HORIZONTAL, false, false, 4, "CmdStartPage", 0, false, "D 10 X 5 E"},
      {"the replay fails", 4, 4, DMDUP_SIMPLEX, true, false, 2, nullptr, 4, false, "D 3 3 E"},
      {"the new spool files cannot be made", 4, 4, DMDUP_SIMPLEX, false, true, 2, nullptr, 0, true, "D 6 E"},
      {"the new store cannot be made", 1, 4, DMDUP_SIMPLEX, true, true, 2, nullptr, 0, true, "D 3 2 1 E"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpMarked(u"FailedReset" + plat::Utf16(std::to_string(++n)));
    DriverDevmode dm = MakeA6Devmode();
    dm.dmPublic.dmDuplex = c.duplexBefore;
    dm.dmPrivate.MultipleUp = c.nupBefore;
    dm.dmPrivate.PageOrder = 2;
    dm.dmPrivate.ReverseOrder = c.reverseBefore ? 1 : 0;
    StartJob(dm);
    PrintMarkedPages(1, c.pages);
    const std::string templates = ShellFolder(CSIDL_TEMPLATES);
    const std::u16string away = plat::Utf16(templates + "Away");
    std::u16string tmp;
    if (c.noFolders) {
      // The old job's files stay open while their folder is away.
      ASSERT_TRUE(MoveFileW(plat::Utf16(templates).c_str(), away.c_str()));
      WCHAR value[MAX_PATH];
      const DWORD length = GetEnvironmentVariableW(u"TMP", value, MAX_PATH);
      tmp = length && length < MAX_PATH ? value : u"";
      ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", u"C:\\NoSuchFolder"));
    }
    DriverDevmode after = MakeA6Devmode();
    after.dmPrivate.MultipleUp = c.nupAfter;
    after.dmPrivate.PageOrder = 2;
    after.dmPrivate.ReverseOrder = c.reverseAfter ? 1 : 0;
    if (c.failCall) rec_.fail(c.failCall, 1);
    if (c.failWrites) plat::SpoolerFailWrites(c.failWrites);
    const DHPDEV old = h_.pdev;
    ASSERT_TRUE(h_.EnablePdev(&after.dmPublic));
    EXPECT_FALSE(h_.Fn<vxharness::PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(old, h_.pdev));
    plat::SpoolerFailWrites(0);
    h_.Fn<vxharness::PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(h_.pdev);
    h_.pdev = old;
    if (c.noFolders) {
      ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", tmp.empty() ? nullptr : tmp.c_str()));
      ASSERT_TRUE(MoveFileW(away.c_str(), plat::Utf16(templates).c_str()));
    }
    EXPECT_TRUE(PrintMarked(c.pages + 1));
    EXPECT_TRUE(h_.EndDoc());
    EXPECT_EQ(Printed().order, c.order);
    EXPECT_TRUE(FilesIn(templates).empty());
    CloseJob();
  }
}

// The running job's spool files, pages and size table move to the new PDEV.
TEST_F(Spool, ResetPdevHandsOverTheSpoolState) {
  struct Setting {
    WORD copies;
    bool reverse;
    short dmDuplex;
  };
  struct Case {
    const char* what;
    Setting before, after;
    const char* order;
  };
  const Setting plain{1, false, DMDUP_SIMPLEX}, reverse{1, true, DMDUP_SIMPLEX}, twoCopies{2, false, DMDUP_SIMPLEX},
      manualDuplex{1, false, DMDUP_HORIZONTAL};
  const Case cases[] = {
      // Same spooling: one replay at the end, with one start of document.
      {"reverse stays", reverse, reverse, "D 3 2 1 E"},
      // Collated copies end: the pages so far are replayed at the hand-over.
      {"collated copies end", twoCopies, plain, "D 1 1 2 3 E"},
      // Reverse order starts: the new PDEV spools from its first page on.
      {"reverse starts", plain, reverse, "D 1 3 2 E"},
      // The first part is replayed at the hand-over, and the start of
      // document is never sent twice.
      {"collated copies become reverse", twoCopies, reverse, "D 1 1 3 2 E"},
      // Manual duplex that ends part-way: the odd part gets its blank back.
      {"manual duplex ends", manualDuplex, plain, "D 1 X 0 2 3 E"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpMarked(u"ResetSpool" + plat::Utf16(std::to_string(++n)));
    auto devmode = [](const Setting& s) {
      DriverDevmode dm = MakeA6Devmode();
      dm.dmPublic.dmCollate = DMCOLLATE_TRUE;
      dm.dmPublic.dmCopies = (short)s.copies;
      dm.dmPublic.dmDuplex = s.dmDuplex;
      dm.dmPrivate.ReverseOrder = s.reverse ? 1 : 0;
      return dm;
    };
    DriverDevmode dm = devmode(c.before);
    StartJob(dm);
    PrintMarkedPages(1, 1);
    const HANDLE pageFile = Pdev()->pageSpoolFile;
    DriverDevmode after = devmode(c.after);
    ResetTo(after);
    if (pageFile) {
      EXPECT_EQ(Pdev()->pageSpoolFile, pageFile);
    }
    PrintMarkedPages(2, 3);
    EXPECT_TRUE(h_.EndDoc());
    EXPECT_EQ(Printed().order, c.order);
    EXPECT_TRUE(FilesIn(ShellFolder(CSIDL_TEMPLATES)).empty());
    CloseJob();
  }
}

}  // namespace
