// The scripted USB printer over device files: frames in pieces, one answer
// queue across handles and processes, the IPP-over-USB protocol switch,
// scripted answers, overlapped reads and injected failures.
#include <plat/failcall.h>
#include <spawn.h>
#include <sys/wait.h>
#include <usbprint.h>

#include "devices_fixture.h"

extern char** environ;

using namespace devtest;

namespace {

// Instance id of the print child that belongs to the printer plugged in SetUp; the device path is
// derived from it.
const std::u16string kPrintId = u"USBPRINT\\VXZX5531B7\\7&SN01&0&USB001";
// These 38 characters are the payload of command 0x21, and their count is the value passed along
// in its frame.
const std::string kHostQuery = "<!--#ssi IDr OID_NETWORK_HOST_NAME -->";

// Gives each test a plugged printer known as P1 and the path to open it. Injected failures and the
// virtual clock are set through free functions rather than the fixture, so TearDown resets them;
// it runs even when an ASSERT ends a test early, and a leftover failure can't hit the next test.
class UsbPrinter : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    plat::SetVirtualClock(true);
    PlugAll(PlainPrinter(u"SN01", u"P1"));
    path = plat::DeviceInterfacePath(kPrintId, plat::kUsbPrintInterface);
  }
  void TearDown() override {
    plat::ClearCallFailures();
    plat::SetVirtualClock(false);
  }
  std::u16string path;
};

// Returns bytes 2 and 3 of an answer, 0xFF and the command code. The length check matters because
// a timed-out read gives an empty string, on which substr(2, 2) would throw.
std::string Code(const std::string& block) { return block.size() >= 4 ? block.substr(2, 2) : std::string(); }

}  // namespace

TEST_F(UsbPrinter, AnswersEachCommand) {
  HANDLE h = OpenPath(path);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  ASSERT_TRUE(WriteAll(h, Frame(0x0F, 0)));
  std::string block = ReadSome(h, 16);
  ASSERT_EQ(block.size(), 16u);
  // The explicit length keeps the zero byte; a plain literal would end after two characters. The
  // last two bytes are the status, here 1.
  EXPECT_EQ(block.substr(2, 4), std::string("\xFF\x0F\x00\x01", 4));
  // The payload comes in a read of its own after the 16-byte block. It holds terminated strings at
  // fixed places: the IPv4 address at offset 0 and the IPv6 address at offset 48.
  std::string addresses = ReadSome(h, 240);
  ASSERT_EQ(addresses.size(), 240u);
  EXPECT_STREQ(addresses.c_str(), "192.168.1.20");
  EXPECT_STREQ(addresses.c_str() + 48, "fe80::1");

  plat::SetPrinterAddresses(u"P1", "10.0.0.7", "");
  ASSERT_TRUE(WriteAll(h, Frame(0x0F, 2)));
  // The block must be taken from the queue first, or the next read would not start at the
  // addresses.
  ReadSome(h, 16);
  EXPECT_STREQ(ReadSome(h, 240).c_str(), "10.0.0.7");

  ASSERT_TRUE(WriteAll(h, Frame(0x21, 38, kHostQuery)));
  block = ReadSome(h, 16);
  EXPECT_EQ(Code(block), "\xFF\x21");
  EXPECT_EQ(block.substr(6, 2), std::string("\x00\x0A", 2));  // "VXPRINTER" and its terminator
  // Asking for 260 bytes gives the 10 that the answer holds; a read does not wait to fill its
  // buffer.
  EXPECT_EQ(ReadSome(h, 260), std::string("VXPRINTER\0", 10));

  ASSERT_TRUE(WriteAll(h, Frame(0x82, 30)));
  EXPECT_EQ(ReadSome(h, 16).substr(2, 4), std::string("\xFF\x82\x00\x01", 4));
  // Reads back what command 0x82 has just set: 0x00 0x1E is 30, high byte first.
  ASSERT_TRUE(WriteAll(h, Frame(0x83, 0)));
  EXPECT_EQ(ReadSome(h, 16).substr(2, 6), std::string("\xFF\x83\x00\x01\x00\x1E", 6));

  // The payload has a fixed size of 208 bytes with the name at its start. The state check below
  // compares all of it, zeros included.
  std::string wifi(208, '\0');
  wifi.replace(0, 6, "HomeAP");
  ASSERT_TRUE(WriteAll(h, Frame(0x80, 0, wifi)));
  EXPECT_EQ(ReadSome(h, 16).substr(2, 4), std::string("\xFF\x80\x00\x01", 4));

  // The information page and unknown codes are not answered; a read then
  // gives nothing after the printer's time-out.
  ASSERT_TRUE(WriteAll(h, Frame(0x84, 2) + Frame(0x99, 0)));
  EXPECT_EQ(ReadSome(h, 16), "");
  // Bytes that form no frame are taken as print data and do not count as a frame.
  ASSERT_TRUE(WriteAll(h, "\x1B%-12345X@PJL JOB\r\n"));

  plat::PrinterState state = plat::ReadPrinterState(u"P1");
  EXPECT_EQ(std::string(state.wifiPayload.begin(), state.wifiPayload.end()), wifi);
  EXPECT_EQ(state.sleepMinutes, 30);
  EXPECT_EQ(state.infoPages, 1u);
  // 0x0F twice, then 0x21, 0x82, 0x83, 0x80, 0x84 and 0x99 once each: the two unanswered commands
  // count as well.
  EXPECT_EQ(state.frames, 8u);
  EXPECT_EQ(std::string(state.printData.begin(), state.printData.end()), "\x1B%-12345X@PJL JOB\r\n");
  CloseHandle(h);
}

TEST_F(UsbPrinter, FrameInThreePiecesGivesOneAnswer) {
  HANDLE h = OpenPath(path);
  std::string frame = Frame(0x83, 0);
  // The 59-byte frame is cut into 34, 16 and 9 bytes, so the printer has to join the pieces before
  // it can answer.
  ASSERT_TRUE(WriteAll(h, frame.substr(0, 34)));
  ASSERT_TRUE(WriteAll(h, frame.substr(34, 16)));
  ASSERT_TRUE(WriteAll(h, frame.substr(50)));
  EXPECT_EQ(Code(ReadSome(h, 16)), "\xFF\x83");
  // The single answer has been read, so an empty queue shows that no piece triggered an answer of
  // its own.
  EXPECT_EQ(plat::ReadPrinterState(u"P1").queuedAnswers, 0u);
  std::vector<std::string> writes;
  for (const auto& e : plat::JournalEntries("usb"))
    if (e.text.rfind("write", 0) == 0) writes.push_back(e.text);
  // The journal keeps one entry for each write and names the command on the second piece. Other
  // usb entries are filtered out above.
  EXPECT_EQ(writes, (std::vector<std::string>{"write 34", "write 16 cmd 83", "write 9"}));
  CloseHandle(h);
}

TEST_F(UsbPrinter, AnswersLeftUnreadByAnotherProcessComeFirst) {
  plat::SetVirtualClock(false);  // the other process keeps real time
  plat::PrinterScript script;
  // With real time running, a delay would make the reads below wait for it.
  script.answerDelayMs = 0;
  plat::SetPrinterScript(u"P1", script);
  std::string helper = std::string(VX_TEST_HELPER_DIR) + "/devices_child";
  std::string p = plat::Utf8(path);
  char mode[] = "leave80";
  // posix_spawn wants writable strings and a null at the end. The pointers refer to helper, mode
  // and p, which therefore must outlive the call.
  char* argv[] = {helper.data(), mode, p.data(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  // Waiting for the helper to end fixes the order: its unread answer is in the queue before this
  // process writes anything.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  HANDLE h = OpenPath(path);
  ASSERT_TRUE(WriteAll(h, Frame(0x0F, 0)));
  // The queue belongs to the printer and not to a handle, so the answer to the helper's 0x80 comes
  // before the one to our own 0x0F. A client has to check the code of each block it reads.
  EXPECT_EQ(Code(ReadSome(h, 16)), "\xFF\x80");
  EXPECT_EQ(Code(ReadSome(h, 16)), "\xFF\x0F");
  EXPECT_EQ(plat::ReadPrinterState(u"P1").wifiPayload.size(), 208u);
  CloseHandle(h);
}

TEST_F(UsbPrinter, IppInterfaceIgnoresFramesUntilSwitched) {
  PlugAll(CompositePrinter(u"SN02", u"P2"));
  std::u16string ipp = plat::DeviceInterfacePath(u"USB\\VID_2B5D&PID_0110&MI_00\\SN02", plat::kIppUsbInterface);
  HANDLE h = OpenPath(ipp);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD protocol = 0, n = 0;
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_USBPRINT_GET_PROTOCOL, nullptr, 0, &protocol, 4, &n, nullptr));
  // The IPP interface starts in protocol 4. Writes succeed in that state, but frames get no
  // answer, as the empty read below shows.
  EXPECT_EQ(protocol, 4u);
  EXPECT_EQ(n, 4u);
  ASSERT_TRUE(WriteAll(h, Frame(0x0F, 0)));
  EXPECT_EQ(ReadSome(h, 16), "");

  DWORD unknown = 7;
  // An unknown protocol number is refused with an error, so the switch that follows still starts
  // from protocol 4.
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_USBPRINT_SET_PROTOCOL, &unknown, 4, nullptr, 0, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DWORD bidi = 2;
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_USBPRINT_SET_PROTOCOL, &bidi, 4, nullptr, 0, &n, nullptr));
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_USBPRINT_GET_PROTOCOL, nullptr, 0, &protocol, 4, &n, nullptr));
  EXPECT_EQ(protocol, 2u);
  // The same frame on the same handle is answered now; switching the protocol needs no reopening.
  ASSERT_TRUE(WriteAll(h, Frame(0x0F, 0)));
  EXPECT_EQ(Code(ReadSome(h, 16)), "\xFF\x0F");
  CloseHandle(h);

  // A file has no controls.
  HANDLE file = CreateFileW(u"C:\\plain.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_FALSE(DeviceIoControl(file, IOCTL_USBPRINT_GET_PROTOCOL, nullptr, 0, &protocol, 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  CloseHandle(file);
}

TEST_F(UsbPrinter, AddChildDeviceOnce) {
  // Takes just the first node of the composite printer, so that its print child can be supplied on
  // request instead.
  plat::DeviceNodeSpec composite = CompositePrinter(u"SN04", u"P4")[0];
  plat::DeviceNodeSpec child;
  child.instanceId = u"USBPRINT\\VXZX5531B7\\8&SN04&0&USB004";
  child.setupClass = plat::kPrinterSetupClass;
  child.interfaces = {{plat::kUsbPrintInterface, {}, 0, {2}}};
  composite.childrenOnRequest = {child};
  ASSERT_TRUE(plat::PlugDevice(composite));
  HANDLE h = OpenPath(plat::DeviceInterfacePath(composite.instanceId, plat::kIppUsbInterface));
  DWORD n;
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_USBPRINT_ADD_CHILD_DEVICE, nullptr, 0, nullptr, 0, &n, nullptr));
  // Asking again succeeds too, but must not add a second node. The count of 1 below rules out both
  // a missing child and a duplicate.
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_USBPRINT_ADD_CHILD_DEVICE, nullptr, 0, nullptr, 0, &n, nullptr));
  auto nodes = plat::DeviceNodes(true);
  EXPECT_EQ(std::count(nodes.begin(), nodes.end(), child.instanceId), 1);
  CloseHandle(h);
}

TEST_F(UsbPrinter, ScriptedAnswersAndFailures) {
  plat::PrinterScript script;
  // In these rows the second value is the status to answer with, where -1 leaves the usual one,
  // and the last is how many answers to give: 0x80 is refused, 0x0F answered twice and 0x21 not at
  // all.
  script.commands = {{0x80, 0, 0, 1}, {0x0F, -1, 0, 2}, {0x21, -1, 0, 0}};
  plat::SetPrinterScript(u"P1", script);
  // Queued before the handle is opened, like an answer that an earlier client left behind.
  plat::QueuePrinterAnswer(u"P1", {0x00, 0xAC, 0xFF, 0x21, 0x00, 0x01, 0x01, 0x2C});
  HANDLE h = OpenPath(path);
  EXPECT_EQ(ReadSome(h, 16).size(), 8u);  // the stale block first
  ASSERT_TRUE(WriteAll(h, Frame(0x80, 0, std::string(208, '\0'))));
  EXPECT_EQ(ReadSome(h, 16).substr(2, 4), std::string("\xFF\x80\x00\x00", 4));  // status 0: refused
  ASSERT_TRUE(WriteAll(h, Frame(0x21, 38, kHostQuery)));  // never answered
  ASSERT_TRUE(WriteAll(h, Frame(0x0F, 0)));               // answered twice
  // The 0x80 answer has been read and 0x21 gave none, so the two answers to 0x0F remain.
  EXPECT_EQ(plat::ReadPrinterState(u"P1").queuedAnswers, 2u);
  script.readLimit = 10;
  // A new script leaves the queued answers in place; its limit cuts the next read from 16 bytes to
  // 10.
  plat::SetPrinterScript(u"P1", script);
  EXPECT_EQ(ReadSome(h, 16).size(), 10u);  // reads short

  plat::FailCallOnce("ReadFile", ERROR_GEN_FAILURE);
  // The helper returns "error" for a failed read, which keeps it apart from the empty string of a
  // time-out.
  EXPECT_EQ(ReadSome(h, 16), "error");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  plat::FailCall("WriteFile", plat::CallFailure{0, 1, 1, 20});
  DWORD n = 0;
  std::string frame = Frame(0x83, 0);
  // The call reports success although 20 of the 59 bytes were taken, so a caller has to look at
  // the count and not just at the result.
  EXPECT_TRUE(WriteFile(h, frame.data(), static_cast<DWORD>(frame.size()), &n, nullptr));
  EXPECT_EQ(n, 20u);  // a short write
  CloseHandle(h);

  script = plat::PrinterScript{};
  script.refuseOpen = true;
  plat::SetPrinterScript(u"P1", script);
  EXPECT_EQ(OpenPath(path), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Opening is allowed again, so the next refusal can come from the injected failure alone.
  plat::SetPrinterScript(u"P1", plat::PrinterScript{});
  plat::FailCallOnce("CreateFileW", ERROR_SHARING_VIOLATION);
  EXPECT_EQ(OpenPath(path), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST_F(UsbPrinter, UnpluggedAfterAnExchange) {
  plat::PrinterScript script;
  // The device vanishes once the first frame has been written. The write still succeeds, the read
  // that should fetch the answer fails, and both the printer and its USB parent leave the list of
  // present nodes.
  script.unplugAfterExchange = 1;
  plat::SetPrinterScript(u"P1", script);
  HANDLE h = OpenPath(path);
  ASSERT_TRUE(WriteAll(h, Frame(0x0F, 0)));
  char buffer[16];
  DWORD n;
  EXPECT_FALSE(ReadFile(h, buffer, 16, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(plat::DeviceNodes(true).empty());
  CloseHandle(h);
}

TEST_F(UsbPrinter, OverlappedReadsWaitOnTheMachineClock) {
  plat::PrinterScript script;
  // The delay guarantees that the first read finds nothing ready and has to go pending.
  script.answerDelayMs = 500;
  plat::SetPrinterScript(u"P1", script);
  HANDLE h = OpenPath(path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteAll(h, Frame(0x83, 0)));
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  char buffer[16];
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(h, buffer, 16, &n, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  // Without waiting, the call just reports that the read is still under way. The buffer and ov
  // must stay valid until a later call reports completion.
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  ASSERT_TRUE(GetOverlappedResult(h, &ov, &n, TRUE));
  EXPECT_EQ(n, 16u);
  EXPECT_EQ(std::string(buffer + 2, 2), "\xFF\x83");

  // Nothing to come: cancelled before the time-out.
  EXPECT_FALSE(ReadFile(h, buffer, 16, &n, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_TRUE(CancelIoEx(h, &ov));
  // Cancelling does not finish the request by itself; this wait collects its outcome, after which
  // ov is free again.
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  // The request is already over, so there is nothing left to cancel.
  EXPECT_FALSE(CancelIoEx(h, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  CloseHandle(ov.hEvent);
  CloseHandle(h);
}
