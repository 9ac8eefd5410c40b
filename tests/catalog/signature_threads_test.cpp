// Tests of the signature pass on worker threads: the same results as the pass in order, Esc, failures and skipped drives.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/records/catalogue_file.h"
#include "catalog/records/file_records.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/sign/gif_fixture.h"
#include "catalog/sign/signature.h"
#include "catalog/sign/signing_pass.h"
#include "config/settings.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/file.h"
#include "platform/mounts.h"
#include "platform/storage.h"

namespace {

namespace fs = std::filesystem;

// Sets GEMELLIX_THREADS for the guard's lifetime.
class ScopedThreads {
 public:
  // 0 leaves it unset.
  explicit ScopedThreads(int threads) {
    if (threads != 0) setenv("GEMELLIX_THREADS", std::to_string(threads).c_str(), 1);
  }
  ~ScopedThreads() { unsetenv("GEMELLIX_THREADS"); }
};

// Questions answered from a script, noting the thread each was asked on.
class ThreadNotingQuestions : public FakeQuestions {
 public:
  using FakeQuestions::FakeQuestions;
  Answer Ask(std::string_view title, std::string_view text, bool defaultYes, int helpTopic,
             int timeoutSeconds) override {
    threads.push_back(std::this_thread::get_id());
    openTreeFiles.push_back(onAsk ? onAsk() : 0);
    return FakeQuestions::Ask(title, text, defaultYes, helpTopic, timeoutSeconds);
  }
  std::vector<std::thread::id> threads;
  std::function<int()> onAsk;  // what to note when a question comes
  std::vector<int> openTreeFiles;
};

// Opening the files of this name fails with `err`.
platform::IoFaults OpenFails(const std::string& name, int err) {
  platform::IoFaults faults;
  faults.openErrno = err;
  faults.onlyName = name;
  return faults;
}

uint32_t CrcOf(const std::string& bytes) { return libdeflate_crc32(0, bytes.data(), bytes.size()); }

std::string RandomBytes(std::mt19937& random, size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// What a whole search's grouping leaves: the records in order with their signatures, the
// catalogue file's bytes, and what the user was asked and told.
struct RunResult {
  std::vector<std::string> records;
  std::string catalogue;
  size_t questions = 0;
  int64_t skipped = 0;
  bool operator==(const RunResult&) const = default;
};

class SignatureThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
    Settings.CatalogueFile.Assign(dir_.Path("GEMELLIX.STM"));
  }
  void TearDown() override { SetDefaults(Settings); }

  void Add(const std::string& name, const std::string& bytes) {
    dir_.Write("tree/" + name, bytes);
    files_.emplace_back(name, bytes);
  }

  // The records of the files added, in the order added (fresh, nothing signed).
  void FillList(FSortListT& list) const {
    LastStatus = 0;  // no record is made while it says the run was stopped
    AppendFileRecords(list, dir_.Path("tree"), files_);
  }

  // The tree's files still open in this process (a worker reading one, say).
  int OpenTreeFiles() const {
    int open = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      if (!ec && target.rfind(dir_.Path("tree/"), 0) == 0) ++open;
    }
    return open;
  }

  // Every record either holds the true CRC of its file or no signature at all; answers
  // the positions of the unsigned ones.
  std::vector<int> CheckSignedTruly(const FSortListT& list) const {
    std::vector<int> unsigned_;
    for (int i = 0; i < list.Count(); ++i) {
      const FNodeT& node = *list.Nth(i);
      if (!node.HasCrc) {
        EXPECT_EQ(node.Crc, -1) << node.FullName;
        unsigned_.push_back(i);
        continue;
      }
      EXPECT_EQ(static_cast<uint32_t>(node.Crc), CrcOf(files_[static_cast<size_t>(i)].second))
          << node.FullName;
    }
    return unsigned_;
  }

  // A search's grouping (catalogue mode 2, signature method) of the files added, with
  // every question answered "go on".
  RunResult RunGrouping(int threads) {
    ScopedThreads scoped(threads);
    fs::remove(Settings.CatalogueFile.Str());
    SkippedFiles skipped;
    SetSkippedFiles(&skipped);
    FakeQuestions questions({Answer::Yes});
    FSortListT list;
    FillList(list);
    SortAndPruneUnique(list, 2, kMethodSignature);
    SetSkippedFiles(nullptr);
    RunResult result;
    for (int i = 0; i < list.Count(); ++i) {
      const FNodeT& node = *list.Nth(i);
      result.records.push_back(node.FullName + " " + std::to_string(node.Signature()) + " " +
                               std::to_string(node.HasSignature()));
    }
    std::ifstream in(Settings.CatalogueFile.Str(), std::ios::binary);
    result.catalogue.assign(std::istreambuf_iterator<char>(in), {});
    result.questions = questions.asked.size();
    result.skipped = skipped.Total();
    return result;
  }

  ScratchDir dir_;
  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(SignatureThreadsTest, AnyThreadCountGivesTheSameGroupsAndCatalogueFile) {
  std::mt19937 random(7);
  // Duplicates in other folders, equal sizes of other contents, empty files, GIFs with
  // the same colours in another order and a placeholder GIF, files of several blocks, an
  // unreadable file, and enough small ones to fill the workers' window more than once.
  const std::string big = RandomBytes(random, 300000);
  Add("a/big.bin", big);
  Add("b/big.bin", big);
  Add("c/bigger.bin", RandomBytes(random, 300000));
  Add("a/empty", "");
  Add("b/empty", "");
  Add("a/one.gif", MakeGif({0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}));
  Add("b/two.gif", MakeGif({0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF}));
  Add("c/GIFIMAGE.GIF", MakeGif({0x000001, 0x000002}));
  Add("c/bad.txt", std::string(big.size(), 'x'));
  for (int i = 0; i < 5000; ++i) {
    const std::string bytes =
        i % 7 == 0 ? std::string(40 + i % 50, 'd') : RandomBytes(random, 40 + i % 50);
    Add("many/" + std::to_string(i % 40) + "/f" + std::to_string(i), bytes);
  }
  const platform::IoFaults faults = OpenFails("bad.txt", EACCES);
  platform::ScopedIoFaults unreadable(faults);

  const RunResult inOrder = RunGrouping(1);
  ASSERT_GE(inOrder.questions, 1u);  // bad.txt, in each of the two passes
  ASSERT_EQ(inOrder.skipped, 1);
  ASSERT_FALSE(inOrder.catalogue.empty());
  ASSERT_GT(inOrder.records.size(), 700u);
  for (int threads : {2, 8}) EXPECT_TRUE(RunGrouping(threads) == inOrder) << threads << " threads";
}

// Esc while the files are read: the reading stops before the question comes, the records
// read so far keep their true CRCs and the rest none, and the progress line and the
// question are those of the pass in order.
TEST_F(SignatureThreadsTest, EscStopsTheReadingAndLeavesWhatThePassInOrderLeaves) {
  std::mt19937 random(3);
  for (int i = 0; i < 24; ++i) Add("f" + std::to_string(100 + i), RandomBytes(random, 1 << 20));
  Settings.ShowProgress = 1;
  const struct {
    int threads;
    Answer answer;
  } cases[] = {{1, Answer::Cancel},
               {2, Answer::Cancel},
               {8, Answer::Cancel},
               {1, Answer::Yes},
               {8, Answer::Yes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.threads << " threads, answer " << static_cast<int>(c.answer));
    ScopedThreads scoped(c.threads);
    FakeTicker ticker(3);
    ScopedBusyWindow busy(ticker);
    FakeProgressLine line;
    ThreadNotingQuestions questions({c.answer});
    questions.onAsk = [&] { return OpenTreeFiles(); };
    FSortListT list;
    FillList(list);
    GetCRCsForAllMembers(list);

    ASSERT_EQ(questions.asked.size(), 1u) << ticker.ticks << " ticks";
    EXPECT_EQ(questions.asked[0].title, GetMsg(kMsgReadErrorTitle));
    EXPECT_EQ(questions.openTreeFiles[0], 0) << "a file was still being read at the question";
    const std::vector<int> unsignedAt = CheckSignedTruly(list);
    ASSERT_FALSE(unsignedAt.empty());
    const int stopped = unsignedAt.front();
    if (c.answer == Answer::Cancel) {
      // Signed up to the record at hand, nothing after it.
      EXPECT_EQ(unsignedAt.size(), static_cast<size_t>(list.Count() - stopped));
      ASSERT_EQ(line.texts.size(), static_cast<size_t>(stopped + 1));
    } else {
      // Going on signs everything but the record the reading stopped at.
      EXPECT_EQ(unsignedAt.size(), 1u);
      ASSERT_EQ(line.texts.size(), static_cast<size_t>(list.Count()));
    }
    EXPECT_EQ(line.texts[static_cast<size_t>(stopped)], GetMsg(kMsgReadingFile) +
                                                            list.Nth(stopped)->FullName + " " +
                                                            std::to_string(1 << 20));
  }
}

TEST_F(SignatureThreadsTest, AnUnreadableFileIsAskedAboutOnceOnTheMainThread) {
  for (int i = 0; i < 300; ++i) Add("f" + std::to_string(i), "same");
  Add("bad.txt", "same");
  for (int i = 0; i < 300; ++i) Add("g" + std::to_string(i), "same");
  const platform::IoFaults faults = OpenFails("bad.txt", EIO);
  platform::ScopedIoFaults unreadable(faults);
  ScopedThreads scoped(8);
  SkippedFiles skipped;
  SetSkippedFiles(&skipped);
  ThreadNotingQuestions questions({Answer::Yes});
  questions.onAsk = [&] { return OpenTreeFiles(); };
  FSortListT list;
  FillList(list);
  GetCRCsForAllMembers(list);
  SetSkippedFiles(nullptr);

  ASSERT_EQ(questions.threads.size(), 1u);
  EXPECT_EQ(questions.threads[0], std::this_thread::get_id());
  EXPECT_EQ(questions.openTreeFiles[0], 0) << "the workers read on while the user was asked";
  EXPECT_EQ(skipped.Count(SkipReason::Unreadable), 1);
  EXPECT_EQ(CheckSignedTruly(list), std::vector<int>{300});
}

// "Skip this drive": the records of that drive after the failure stay unsigned, whatever
// the workers had read ahead, and those of other drives are still signed.
TEST_F(SignatureThreadsTest, SkippingADriveDropsItsRecordsAndKeepsOtherDrives) {
  Add("bad.txt", "same");
  for (int i = 0; i < 2000; ++i) Add("f" + std::to_string(i), "same");
  const platform::IoFaults faults = OpenFails("bad.txt", EIO);
  platform::ScopedIoFaults unreadable(faults);
  ScopedThreads scoped(8);
  ThreadNotingQuestions questions({Answer::No});
  FSortListT list;
  FillList(list);
  // A file on another file system, after those of the scratch folder's.
  list.Append(FNodeT::Make("/proc/self", "status", 0, TimeStamp{}, false, false, -1, 0));
  GetCRCsForAllMembers(list);

  EXPECT_EQ(questions.asked.size(), 1u);
  for (int i = 0; i <= 2000; ++i) ASSERT_FALSE(list.Nth(i)->HasCrc) << i;
  EXPECT_TRUE(list.Nth(2001)->HasCrc);
}

// The storage the scratch folder lies on, described as a spinning disk.
class RotatingScratch {
 public:
  explicit RotatingScratch(const ScratchDir& dir) {
    struct stat st;
    EXPECT_EQ(::stat(platform::DriveKeyOf(dir.Root()).c_str(), &st), 0);
    const std::string majorMinor =
        std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    const std::string disk = dir.MakeDir("sys/devices/pci0000:00/block/sdz");
    dir.Write("sys/devices/pci0000:00/block/sdz/queue/rotational", "1\n");
    dir.MakeDir("sys/dev/block");
    dir.MakeDir("sys/class/block");
    fs::create_directory_symlink(disk, dir.Path("sys/dev/block/" + majorMinor));
    fs::create_directory_symlink(disk, dir.Path("sys/class/block/sdz"));
    // A file system without a device of its own is judged by the device it is mounted from.
    const std::string mountinfo =
        dir.Write("mountinfo", "1 1 " + majorMinor + " / / rw - ext4 /dev/sdz rw\n");
    roots_ = std::make_unique<platform::ScopedStorageRoots>(dir.Path("sys"), mountinfo);
  }

 private:
  std::unique_ptr<platform::ScopedStorageRoots> roots_;
};

// On a spinning disk one thread reads (batch by batch in the order of the files on the disk)
// unless GEMELLIX_THREADS says otherwise; the results stay those of the pass in order.
TEST_F(SignatureThreadsTest, ARotatingDiskIsReadByOneThreadUnlessAskedWithTheSameResults) {
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i)
    Add("d" + std::to_string(i % 9) + "/f" + std::to_string(i), RandomBytes(random, 20 + i % 30));
  Add("bad.txt", "same");
  Add("also.txt", "same");
  const platform::IoFaults faults = OpenFails("bad.txt", EIO);
  platform::ScopedIoFaults unreadable(faults);
  const RunResult inOrder = RunGrouping(1);

  RotatingScratch rotating(dir_);
  FSortListT list;
  FillList(list);
  const SigningPlan plan = PlanSigning(list);
  ASSERT_EQ(plan.lanes.size(), 1u);
  EXPECT_TRUE(plan.lanes[0].physicalOrder);
  EXPECT_EQ(plan.lanes[0].threads, 1u);
  {
    ScopedThreads scoped(4);
    EXPECT_EQ(PlanSigning(list).lanes[0].threads, 4u);
    EXPECT_TRUE(PlanSigning(list).lanes[0].physicalOrder);
  }
  ASSERT_EQ(RunGrouping(0), inOrder);  // 0: unset, the default
  ASSERT_EQ(RunGrouping(4), inOrder);
}

TEST_F(SignatureThreadsTest, ALockedGifStaysUnsignedWithoutAQuestion) {
  Add("locked.gif", MakeGif({0x0000FF, 0x00FF00}));
  Add("other.gif", MakeGif({0x0000FF, 0x00FF00}));
  const platform::IoFaults faults = OpenFails("locked.gif", EBUSY);  // held by another process
  platform::ScopedIoFaults locked(faults);
  for (int threads : {1, 8}) {
    ScopedThreads scoped(threads);
    FakeQuestions questions;
    FSortListT list;
    FillList(list);
    GetCRCsForAllMembers(list);
    EXPECT_TRUE(questions.asked.empty()) << threads;
    EXPECT_FALSE(list.Nth(0)->HasImageSig) << threads;
    EXPECT_TRUE(list.Nth(1)->HasImageSig) << threads;
  }
}

}  // namespace
