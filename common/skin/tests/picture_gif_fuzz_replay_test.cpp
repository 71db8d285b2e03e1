// Replays the GIF fuzz corpus (cut and damaged GIFs) through the fuzz
// target's own entry, so that the normal suite runs it under the sanitizers.
#include <gtest/gtest.h>
#include <plat/machine.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size);

TEST(PictureGifFuzz, CorpusReplays) {
  plat::SetVirtualClock(true);
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VX_SKIN_GIF_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}
