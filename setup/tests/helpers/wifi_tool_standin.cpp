// A program in the wireless tool's place for the installer's tests. It
// writes its command line, what came on its standard input and whether the
// installer's frame was hidden while it ran to "standin.log" beside itself,
// then acts as "standin.ini" beside itself says: "done" posts the tool's
// finish message to the installer's frame, "cancel" ends without it,
// "result <hex>" writes those bytes to its standard output, "hang" neither
// writes nor ends.
#include <windows.h>

#include <string>

namespace {

constexpr UINT kToolDone = 1051;
constexpr WCHAR kFrameClass[] = u"TOPAZ6 SFP WNDCLASS_INS";

std::u16string Folder() {
  WCHAR image[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, image, MAX_PATH);
  std::u16string path = image;
  return path.substr(0, path.find_last_of(u'\\') + 1);
}

std::string ReadAll(HANDLE h) {
  std::string out;
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) out.append(chunk, got);
  return out;
}

std::string Utf8(const std::u16string& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void WriteAll(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int main() {
  const std::u16string folder = Folder();
  std::string script;
  HANDLE ini = CreateFileW((folder + u"standin.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ini != INVALID_HANDLE_VALUE) {
    script = ReadAll(ini);
    CloseHandle(ini);
  }
  const std::string input = ReadAll(GetStdHandle(STD_INPUT_HANDLE));

  // The installer hides its frame once the tool runs.
  HWND frame = FindWindowW(kFrameClass, nullptr);
  bool hidden = false;
  for (int i = 0; i < 50 && frame && !hidden; ++i) {
    hidden = !IsWindowVisible(frame);
    if (!hidden) Sleep(100);
  }

  std::string log = "args=" + Utf8(GetCommandLineW()) + "\ninput=" + input + "\nframe hidden=" + (hidden ? "1" : "0") + "\n";
  HANDLE out = CreateFileW((folder + u"standin.log").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    WriteAll(out, log);
    CloseHandle(out);
  }

  if (script.rfind("done", 0) == 0) {
    if (frame) PostMessageW(frame, kToolDone, 0, 0);
  } else if (script.rfind("result ", 0) == 0) {
    std::string bytes;
    for (size_t i = 7; i + 1 < script.size(); i += 2) {
      auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
      if (!isxdigit(static_cast<unsigned char>(script[i]))) break;
      bytes.push_back(static_cast<char>(digit(script[i]) * 16 + digit(script[i + 1])));
    }
    WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
  } else if (script.rfind("hang", 0) == 0) {
    Sleep(INFINITE);
  }
  return 0;
}
