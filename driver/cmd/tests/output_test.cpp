// The output layer both modules share: the retrying printer write on the
// virtual clock, and the routing of chunks to the spool files and the
// printer as the sink says.
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/spooler.h>

#include "cmd_fixture.h"

namespace {

using cmdtest::ModuleTest;

class Output : public ModuleTest {
 protected:
  void SetUp() override { SetUpModule(true); }
  // A spool file of the machine, open for reading and writing.
  HANDLE OpenFile(const char16_t* name) {
    HANDLE f = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    return f;
  }
  std::vector<BYTE> FileBytes(HANDLE f) {
    std::vector<BYTE> out(1 << 16);
    DWORD n = 0;
    SetFilePointer(f, 0, nullptr, FILE_BEGIN);
    EXPECT_TRUE(ReadFile(f, out.data(), (DWORD)out.size(), &n, nullptr));
    out.resize(n);
    return out;
  }
};

// An attempt that took nothing is made again, at most three times more, on
// 150 ms pauses. One that failed having taken some bytes is never made
// again: the pauses are waited out and the call fails, so no byte reaches
// the printer twice. A short write the spooler calls a success is its
// result as it stands.
TEST_F(Output, FailedWritesAreRetriedOnlyWhenTheyTookNothing) {
  struct Case {
    const char* what;
    DWORD code;           // the failing attempts' error; 0: they succeed short
    unsigned failures;    // attempts that fail or fall short
    int64_t bytesTaken;   // bytes each of them takes (-1: none)
    uint64_t elapsed;     // three pauses at most
    BOOL result;
    DWORD written;
  } cases[] = {
      {"fails twice taking nothing, then takes it: three writes", ERROR_WRITE_FAULT, 2, -1, 300, TRUE, 10},
      {"fails three times taking nothing, then takes it: four writes", ERROR_WRITE_FAULT, 3, -1, 450, TRUE, 10},
      {"fails four times taking nothing: gives up after three pauses", ERROR_WRITE_FAULT, 4, -1, 450, FALSE, 0},
      {"fails having taken four bytes: three pauses, no second attempt", ERROR_WRITE_FAULT, 1, 4, 450, FALSE, 4},
      {"fails having taken two bytes, and would again: one attempt", ERROR_WRITE_FAULT, 4, 2, 450, FALSE, 2},
      {"fails having taken all: three pauses, no second attempt", ERROR_WRITE_FAULT, 1, 10, 450, FALSE, 10},
      {"takes seven bytes and succeeds: no second attempt", 0, 1, 7, 0, TRUE, 7},
  };
  plat::SetVirtualClock(true);
  const BYTE chunk[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  std::vector<BYTE> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::FailCall("WritePrinter", plat::CallFailure{c.code, 1, c.failures, c.bytesTaken});
    const uint64_t before = plat::ClockNowMs();
    DWORD written = 99;
    EXPECT_EQ(m_.write(h_.printer, (LPVOID)chunk, sizeof(chunk), &written), c.result);
    EXPECT_EQ(plat::ClockNowMs() - before, c.elapsed);
    plat::ClearCallFailures("WritePrinter");
    EXPECT_EQ(written, c.written);
    // The printer holds the bytes that were written, each once and in order.
    expected.insert(expected.end(), chunk, chunk + c.written);
    EXPECT_EQ(JobData(), expected);
  }
}

// A record the spooler takes only part of fails the export at once: what it
// took stays written, nothing of it is sent again, and the export's later
// records are not written.
TEST_F(Output, ARecordWrittenInPartFailsTheCall) {
  plat::SetVirtualClock(true);
  plat::FailCall("WritePrinter", plat::CallFailure{ERROR_WRITE_FAULT, 1, 1, 3});
  auto end = WithSink<EndPageInfo>();
  EXPECT_FALSE(m_.endPage(&end));
  plat::ClearCallFailures("WritePrinter");
  EXPECT_EQ(JobData(), (std::vector<BYTE>{0x0B, 0x06, 0x1D}));
}

TEST_F(Output, ARecordThatCannotBeWrittenFailsTheCall) {
  plat::SetVirtualClock(true);
  plat::SpoolerFailWrites(100);
  auto end = WithSink<EndPageInfo>();
  EXPECT_FALSE(m_.endPage(&end));
  plat::SpoolerFailWrites(0);
  EXPECT_TRUE(JobData().empty());
}

TEST_F(Output, ChunksGoToTheSpoolFilesAndThePrinterAsTheSinkSays) {
  HANDLE page = OpenFile(u"C:\\page.spl");
  HANDLE head = OpenFile(u"C:\\head.spl");
  std::vector<DWORD> sizes(kSpoolPageSlots);
  const std::vector<BYTE> endPage = {0x0B, 0x06, 0x1D, 0, 0, 0xD2, 0, 0, 0x0B, 0x04, 0x18, 0xD9};
  auto spooled = [&](DWORD alsoToPrinter, DWORD index) {
    auto info = WithSink<EndPageInfo>();
    info.sink.spool = 1;
    info.sink.alsoToPrinter = alsoToPrinter;
    info.sink.pageSpoolFile = page;
    info.sink.headerSpoolFile = head;
    info.sink.pageIndex = index;
    info.sink.pageSizes = sizes.data();
    info.sink.target = 0;  // the module aims its page writes itself
    return info;
  };

  // Only to the page file: counted for the page, nothing to the printer.
  auto onlyFile = spooled(0, 5);
  ASSERT_TRUE(m_.endPage(&onlyFile));
  EXPECT_EQ(onlyFile.sink.target, 1u);
  EXPECT_EQ(FileBytes(page), endPage);
  EXPECT_EQ(sizes[5], endPage.size());
  EXPECT_TRUE(JobData().empty());

  // To the page file and the printer (collated copies).
  auto both = spooled(1, 5);
  ASSERT_TRUE(m_.endPage(&both));
  EXPECT_EQ(sizes[5], 2 * endPage.size());
  EXPECT_EQ(JobData(), endPage);

  // The start of the document goes to the header file.
  auto doc = DocInfo();
  doc.sink = spooled(0, 0).sink;
  ASSERT_TRUE(m_.startDoc(&doc));
  EXPECT_EQ(doc.sink.target, 0u);
  std::vector<BYTE> header = FileBytes(head);
  ASSERT_GT(header.size(), 100u);
  EXPECT_EQ(std::string(header.begin(), header.begin() + 15), "\x1b%-12345X@PJL\r\n");
  EXPECT_EQ(sizes[0], 0u);  // header writes are not page bytes

  // The end of the document goes to the printer even in a spooled job.
  auto end = WithSink<EndDocInfo>();
  end.sink = spooled(0, 5).sink;
  ASSERT_TRUE(m_.endDoc(&end));
  EXPECT_EQ(FileBytes(head).size(), header.size());
  std::vector<BYTE> job = JobData();
  EXPECT_EQ(std::vector<BYTE>(job.begin() + endPage.size(), job.begin() + endPage.size() + 4),
            (std::vector<BYTE>{0x0B, 0x04, 0x17, 0xDA}));

  // A page index beyond the size table, or a missing file, fails every write.
  auto beyond = spooled(1, kSpoolPageSlots);
  EXPECT_FALSE(m_.endPage(&beyond));
  auto beyondDoc = DocInfo();
  beyondDoc.sink = spooled(1, kSpoolPageSlots).sink;
  EXPECT_FALSE(m_.startDoc(&beyondDoc));
  auto noFile = spooled(0, 1);
  noFile.sink.pageSpoolFile = INVALID_HANDLE_VALUE;
  EXPECT_FALSE(m_.endPage(&noFile));
  EXPECT_EQ(FileBytes(page).size(), 2 * endPage.size());
  CloseHandle(page);
  CloseHandle(head);
}

// Coders that fail, as when the coded data would not fit, and that claim
// success with nothing coded.
DWORD FailingCompress(DWORD, DWORD, const BYTE*, JbigBandContext*) { return 0; }
DWORD EmptyCompress(DWORD, DWORD, const BYTE*, JbigBandContext*) { return 1; }

TEST_F(Output, APageThatCannotBeCodedFailsWithoutWritingAnythingInBothForms) {
  const std::vector<BYTE> raster = cmdtest::TestRaster(4736, 1200);
  for (bool firstForm : {true, false}) {
    SCOPED_TRACE(firstForm ? "PL" : "JZJZ");
    SetUpModule(firstForm);
    SendPageInfo noRaster = SendInfo(raster, 4736, 1200);
    noRaster.raster = nullptr;
    EXPECT_FALSE(m_.sendPage(&noRaster));
    SendPageInfo noRows = SendInfo(raster, 4736, 0);
    EXPECT_FALSE(m_.sendPage(&noRows));
    for (JbigCompressBandFn coder : {(JbigCompressBandFn) nullptr, FailingCompress, EmptyCompress}) {
      SendPageInfo bad = SendInfo(raster, 4736, 1200, coder);
      EXPECT_FALSE(m_.sendPage(&bad));
    }
    // The page buffer, then (in the JZJZ form) the 64 KiB staging buffer.
    // The module keeps a page's block for the next page until the end of a
    // document: one ended (on no printer) lets the next page obtain its own.
    for (size_t minBytes : {raster.size(), size_t(65536)}) {
      EndDocInfo end;
      memset(&end, 0, sizeof(end));
      m_.endDoc(&end);
      plat::FailAllocations(1, minBytes);
      SendPageInfo noMemory = SendInfo(raster, 4736, 1200);
      EXPECT_FALSE(m_.sendPage(&noMemory)) << minBytes;
      plat::FailAllocations(0);
    }
    EXPECT_TRUE(JobData().empty());
    SendPageInfo fine = SendInfo(raster, 4736, 1200);
    EXPECT_TRUE(m_.sendPage(&fine));
    EXPECT_FALSE(JobData().empty());
  }
}

}  // namespace
