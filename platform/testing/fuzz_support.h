// What every fuzz target shares: the process's machine root under the build
// tree, and a reader that draws choices, numbers and names from the input.
// A target defines LLVMFuzzerTestOneInput; built with VX_FUZZ it is a
// libFuzzer program, otherwise the replay main runs its corpus once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxfuzz {

// The process's machine root: made on first call under the build tree's
// fuzz-machines folder, or the folder VX_FUZZ_MACHINES names (one per
// process), removed when the process ends.
const std::string& MachineRoot();

// The Linux path of a file of the machine given as a Windows path ("C:\\...").
std::string LinuxPath(const std::u16string& windowsPath);

// Writes bytes as a file of the machine, given as a Windows path ("C:\\...");
// the folders on the way are made. Returns the file's Linux path.
std::string WriteMachineFile(const std::u16string& windowsPath, const uint8_t* data, size_t size);

// A devmode as its own bytes describe it: dmSize + dmDriverExtra bytes (at
// least the header that holds those two), cut or filled with zeros, in one
// allocation of exactly that size so that any access past it is caught.
std::vector<uint8_t> DevmodeOf(std::vector<uint8_t> bytes);

// Draws values from the front of the input; an exhausted input gives zeros
// and empty strings, so that every input is a complete run.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Remaining() const { return size_ - pos_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  // A value in [0, n) (0 when n is 0).
  uint32_t Below(uint32_t n) { return n ? U32() % n : 0; }
  bool Bool() { return Byte() & 1; }
  // Up to maxLength bytes, the first byte giving the length.
  std::vector<uint8_t> Bytes(size_t maxLength) {
    size_t n = Byte();
    if (n > maxLength) n = maxLength;
    if (n > Remaining()) n = Remaining();
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }
  // A name of up to maxLength characters, each byte one character (so that
  // the characters that matter to a reader, such as '<', '\\' and 0, come up).
  std::u16string Name(size_t maxLength) {
    std::u16string out;
    for (uint8_t b : Bytes(maxLength)) out.push_back(static_cast<char16_t>(b));
    return out;
  }
  // The rest of the input as a text that ends at its first 0 (as a command
  // line does): each byte one character, except that 0xFF takes the next two
  // bytes as one UTF-16 unit (so that surrogates and other scripts come up).
  std::u16string RestText() {
    std::u16string out;
    while (Remaining()) {
      const uint8_t b = Byte();
      const char16_t c = b == 0xFF ? static_cast<char16_t>(U16()) : b;
      if (c == 0) break;
      out.push_back(c);
    }
    pos_ = size_;
    return out;
  }
  // The rest of the input.
  std::vector<uint8_t> Rest() {
    std::vector<uint8_t> out(data_ + pos_, data_ + size_);
    pos_ = size_;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Ends the process with a message on standard error: a broken property is a
// finding like a crash.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

}  // namespace vxfuzz
