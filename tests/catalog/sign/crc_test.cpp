// Tests of FileCRC: the ZIP CRC-32 of whole files, failures, locked files and the Esc key.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/signature.h"
#include "msg/busy.h"
#include "msg/status.h"
#include "platform/file.h"

namespace {

// zlib's crc32, the reference the signatures must agree with bit for bit. It is looked up
// at run time so that only this test depends on zlib.
using ZlibCrc32 = unsigned long (*)(unsigned long crc, const unsigned char* buf, unsigned len);

ZlibCrc32 LoadZlibCrc32() {
  static void* handle = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
  return handle ? reinterpret_cast<ZlibCrc32>(dlsym(handle, "crc32")) : nullptr;
}

// A ticker that counts its ticks and asks to stop at a chosen one (0: never).
class CountingTicker : public BusyTicker {
 public:
  explicit CountingTicker(int stopAt = 0) : stopAt_(stopAt) {}
  bool Tick() override { return ++ticks_ == stopAt_; }
  void SetTitle(std::string_view) override {}
  int ticks_ = 0;

 private:
  int stopAt_;
};

class FileCrcTest : public ::testing::Test {
 protected:
  void SetUp() override { LastStatus = 0; }
  ScratchDir dir_;
};

TEST_F(FileCrcTest, KnownValues) {
  EXPECT_EQ(FileCRC(nullptr, dir_.Write("empty", "")), 0);
  EXPECT_EQ(LastStatus, 0);
  EXPECT_EQ(static_cast<uint32_t>(FileCRC(nullptr, dir_.Write("check", "123456789"))), 0xCBF43926u);
  EXPECT_EQ(FileCRC(nullptr, ""), 0);
}

TEST_F(FileCrcTest, AgreesWithZlibAcrossBlockBoundaries) {
  const ZlibCrc32 zlibCrc32 = LoadZlibCrc32();
  ASSERT_NE(zlibCrc32, nullptr) << "zlib is not installed";
  std::mt19937 random(20261218);
  for (size_t size : {0u, 1u, 32767u, 32768u, 32769u, 131072u, 131073u, 1000000u}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const std::string path = dir_.Write("random" + std::to_string(size), bytes);
    const auto expected =
        static_cast<uint32_t>(zlibCrc32(0, reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<unsigned>(bytes.size())));
    EXPECT_EQ(static_cast<uint32_t>(FileCRC(nullptr, path)), expected) << size << " bytes";
    EXPECT_EQ(LastStatus, 0);
  }
}

TEST_F(FileCrcTest, TicksOncePer32KiB) {
  struct Case {
    size_t size;
    int ticks;
  };
  // Reading ends after a block that comes back short; a file that fills its last block
  // exactly costs one more (empty) read and tick.
  for (const Case c : {Case{0, 1}, Case{100, 1}, Case{32768, 1}, Case{32769, 2}, Case{100000, 4},
                       Case{131072, 5}, Case{300000, 10}}) {
    const std::string path = dir_.Write("t" + std::to_string(c.size), std::string(c.size, 'x'));
    CountingTicker ticker;
    FileCRC(&ticker, path);
    EXPECT_EQ(ticker.ticks_, c.ticks) << c.size << " bytes";
  }
}

TEST_F(FileCrcTest, EscStopsTheReadingWithoutASignature) {
  const std::string path = dir_.Write("big", std::string(200000, 'y'));
  CountingTicker ticker(2);
  EXPECT_EQ(FileCRC(&ticker, path), kNoSignature);
  EXPECT_EQ(LastStatus, status::kUserAbort);
  EXPECT_EQ(ticker.ticks_, 2);
}

TEST_F(FileCrcTest, UnreadableFilesHaveNoSignatureAndAStatus) {
  EXPECT_EQ(FileCRC(nullptr, dir_.Path("missing")), kNoSignature);
  EXPECT_EQ(LastStatus, 2);

  const std::string path = dir_.Write("file", "data");
  // The seam keeps a reference to the faults, so they must outlive it.
  platform::IoFaults denied;
  denied.openErrno = EACCES;
  platform::IoFaults broken;
  broken.readErrno = EIO;
  {
    platform::ScopedIoFaults faults(denied);
    EXPECT_EQ(FileCRC(nullptr, path), kNoSignature);
    EXPECT_EQ(LastStatus, 5);
  }
  {
    platform::ScopedIoFaults faults(broken);
    EXPECT_EQ(FileCRC(nullptr, path), kNoSignature);
    EXPECT_EQ(LastStatus, 23);
  }
}

TEST_F(FileCrcTest, LockedFileIsNotAnError) {
  const std::string path = dir_.Write("locked", "data");
  platform::IoFaults busy;
  busy.openErrno = EBUSY;
  platform::ScopedIoFaults faults(busy);
  LastStatus = 5;
  EXPECT_EQ(FileCRC(nullptr, path), kNoSignature);
  EXPECT_EQ(LastStatus, 0);
}

TEST_F(FileCrcTest, LinksAndFifosAreNeverRead) {
  const std::string target = dir_.Write("target", "123456789");
  const std::string link = dir_.Path("link");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(FileCRC(nullptr, link), kNoSignature);
  EXPECT_NE(LastStatus, 0);

  // Opening a FIFO for reading would block until a writer comes; it must be refused.
  const std::string fifo = dir_.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(FileCRC(nullptr, fifo), kNoSignature);
  EXPECT_NE(LastStatus, 0);
}

}  // namespace
