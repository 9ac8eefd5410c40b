// Tests of the signature pass over several devices: a lane of its own for each rotating disk, all read at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/records/file_records.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/sign/byte_twins.h"
#include "catalog/sign/sampled_blocks.h"
#include "catalog/sign/signature.h"
#include "catalog/sign/signing_pass.h"
#include "config/settings.h"
#include "msg/status.h"
#include "platform/file.h"
#include "platform/storage.h"
#include "platform/threads.h"

namespace {

namespace fs = std::filesystem;

// Long enough for any machine, however loaded; reaching it fails the test.
constexpr auto kGenerousWait = std::chrono::seconds(60);

// Folders of the scratch tree described as mounts of devices of their own: a rotating
// disk with two partitions (spin, spin2), another rotating disk (tape) and a flash disk
// (flash); everything else lies on the root file system, which does not rotate.
class FakeDevices {
 public:
  explicit FakeDevices(const ScratchDir& dir) : dir_(dir) {
    Disk("sdz", "8:0", "1", {{"sdz1", "8:1"}, {"sdz2", "8:2"}});
    Disk("sdy", "8:16", "1", {{"sdy1", "8:17"}});
    Disk("nvme0n1", "259:0", "0", {{"nvme0n1p1", "259:1"}});
    std::string table = "1 0 7:99 / / rw - ext4 /dev/loop99 rw\n";
    table += Mount(2, "8:1", "tree/spin", "/dev/sdz1");
    table += Mount(3, "8:2", "tree/spin2", "/dev/sdz2");
    table += Mount(4, "8:17", "tree/tape", "/dev/sdy1");
    table += Mount(5, "259:1", "tree/flash", "/dev/nvme0n1p1");
    roots_ = std::make_unique<platform::ScopedStorageRoots>(dir.Path("sys"),
                                                            dir.Write("mountinfo", table));
  }

 private:
  void Disk(const std::string& name, const std::string& majorMinor, const std::string& rotational,
            const std::vector<std::pair<std::string, std::string>>& partitions) {
    const std::string folder = "sys/devices/pci0000:00/block/" + name;
    const std::string disk = dir_.MakeDir(folder);
    dir_.Write(folder + "/queue/rotational", rotational + "\n");
    Register(disk, name, majorMinor);
    for (const auto& [part, number] : partitions) {
      const std::string partition = std::string(folder).append("/").append(part);
      Register(dir_.MakeDir(partition), part, number);
      dir_.Write(partition + "/partition", "1\n");
    }
  }
  void Register(const std::string& dir, const std::string& name, const std::string& majorMinor) {
    dir_.MakeDir("sys/dev/block");
    dir_.MakeDir("sys/class/block");
    fs::create_directory_symlink(dir, dir_.Path("sys/dev/block/" + majorMinor));
    fs::create_directory_symlink(dir, dir_.Path("sys/class/block/" + name));
  }
  std::string Mount(int id, const std::string& majorMinor, const std::string& folder,
                    const std::string& source) const {
    std::string line = std::to_string(id);
    line.append(" 1 ").append(majorMinor).append(" / ").append(dir_.Path(folder));
    line.append(" rw - ext4 ").append(source).append(" rw\n");
    return line;
  }

  const ScratchDir& dir_;
  std::unique_ptr<platform::ScopedStorageRoots> roots_;
};

// Which thread opened which file to read it, and a meeting of two readers: the first file
// of `held` opened waits until a file of `partner` is being read too, and the first file
// of `partner` until then (and, with `severalPartners`, until a second thread reads one of
// `partner`). Were the two read by one set of workers in turn, or `partner` by one thread,
// the meeting would never come: the wait then ends after kGenerousWait and `missed` says
// so. The main thread is watched only `withMainThread` (the signature pass opens files
// there to find where they lie).
class ReadWatch {
 public:
  ReadWatch(std::string held, std::string partner, bool severalPartners = true,
            bool withMainThread = false)
      : held_(std::move(held)), partner_(std::move(partner)),
        secondPartnerThread_(!severalPartners), withMainThread_(withMainThread) {
    faults_.onOpenToRead = [this](const std::string& path) { Opened(path); };
  }
  const platform::IoFaults& Faults() const { return faults_; }

  // The files of a folder, in the order opened, with the threads that opened them.
  std::vector<std::pair<std::string, std::thread::id>> OpenedUnder(const std::string& folder) {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::thread::id>> found;
    for (const auto& opened : opens_)
      if (opened.first.rfind(folder + "/", 0) == 0) found.push_back(opened);
    return found;
  }
  bool missed = false;

 private:
  void Opened(const std::string& path) {
    // The main thread looks for where the files lie; only the readers are watched.
    if (!withMainThread_ && std::this_thread::get_id() == main_) return;
    std::unique_lock lock(mutex_);
    opens_.emplace_back(path, std::this_thread::get_id());
    const bool isHeld = path.rfind(held_ + "/", 0) == 0;
    const bool isPartner = path.rfind(partner_ + "/", 0) == 0;
    if (isHeld && !heldStarted_) {
      heldStarted_ = true;
      changed_.notify_all();
      Await(lock, [&] { return partnerStarted_; });
    } else if (isPartner && !partnerStarted_) {
      partnerStarted_ = true;
      partnerThread_ = std::this_thread::get_id();
      changed_.notify_all();
      Await(lock, [&] { return heldStarted_ && secondPartnerThread_; });
    } else if (isPartner && std::this_thread::get_id() != partnerThread_) {
      secondPartnerThread_ = true;
      changed_.notify_all();
    }
  }
  template <typename Ready>
  void Await(std::unique_lock<std::mutex>& lock, Ready ready) {
    if (!changed_.wait_for(lock, kGenerousWait, ready)) missed = true;
  }

  const std::string held_, partner_;
  const std::thread::id main_ = std::this_thread::get_id();
  platform::IoFaults faults_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, std::thread::id>> opens_;
  bool heldStarted_ = false;
  bool partnerStarted_ = false;
  bool secondPartnerThread_;
  const bool withMainThread_;
  std::thread::id partnerThread_;
};

// Where a file's data lies, as a rotating disk's lane orders its reading: placed files by
// their first block, then the others by inode.
std::tuple<bool, uint64_t> DiskOrderKey(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  uint64_t block = 0;
  if (platform::FirstPhysicalBlock(path, block)) return {false, block};
  return {true, st.st_ino};
}

size_t DistinctThreads(const std::vector<std::pair<std::string, std::thread::id>>& opens) {
  std::set<std::thread::id> threads;
  for (const auto& opened : opens) threads.insert(opened.second);
  return threads.size();
}

class SignatureDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
    Settings.CatalogueFile.Assign(dir_.Path("GEMELLIX.STM"));
  }
  void TearDown() override {
    SetByteTwins(nullptr);
    SetDefaults(Settings);
  }

  // Files in `folder` of the tree: some pairs of equal bytes, some of one size but other
  // bytes, the rest of sizes of their own. Written in the reverse of their names' order,
  // so that where they lie is not the order of the list. Flushed to the disk, so that
  // their places no longer change.
  void AddFiles(const std::string& folder, int count, std::mt19937& random, int size = 100) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < count; ++i) {
      std::string bytes(static_cast<size_t>(size + i), '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      if (i % 5 == 1) bytes = files.back().second;                    // a duplicate
      if (i % 5 == 3) bytes.resize(files.back().second.size(), 'x');  // same size, other bytes
      char name[16];
      std::snprintf(name, sizeof name, "f%04d", i);
      files.emplace_back(folder + "/" + name, bytes);
    }
    for (auto file = files.rbegin(); file != files.rend(); ++file)
      dir_.Write("tree/" + file->first, file->second);
    ::sync();
    files_.insert(files_.end(), files.begin(), files.end());
    std::sort(files_.begin(), files_.end());
  }

  void FillList(FSortListT& list) const {
    LastStatus = 0;
    AppendFileRecords(list, dir_.Path("tree"), files_);
  }

  // Every record's signature, in list order.
  static std::vector<std::pair<bool, int32_t>> Signatures(const FSortListT& list) {
    std::vector<std::pair<bool, int32_t>> sigs;
    sigs.reserve(static_cast<size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) sigs.emplace_back(list.Nth(i)->HasCrc, list.Nth(i)->Crc);
    return sigs;
  }

  // The signatures of the record-by-record pass.
  std::vector<std::pair<bool, int32_t>> SignedInOrder() const {
    ScopedThreads one(1);
    FSortListT list;
    FillList(list);
    GetCRCsForAllMembers(list);
    return Signatures(list);
  }

  // A search's grouping (catalogue mode 2) of the files, every question answered "go on":
  // the records in order with their signatures, the catalogue file, and the questions.
  std::vector<std::string> Grouping(unsigned threads) {
    ScopedThreads scoped(threads);
    fs::remove(Settings.CatalogueFile.Str());
    FakeQuestions questions({Answer::Yes});
    FSortListT list;
    FillList(list);
    SortAndPruneUnique(list, 2, kMethodSignature);
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i) {
      const FNodeT& node = *list.Nth(i);
      result.push_back(node.FullName + " " + std::to_string(node.Signature()) + " " +
                       std::to_string(node.HasSignature()));
    }
    std::ifstream in(Settings.CatalogueFile.Str(), std::ios::binary);
    result.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    result.push_back(std::to_string(questions.asked.size()) + " questions");
    return result;
  }

  ScratchDir dir_;
  std::vector<std::pair<std::string, std::string>> files_;  // by name, as the list holds them
};

// Each rotating disk gets a lane of its own (the partitions of one disk share it), one
// thread in block order; everything else one lane of the default threads.
TEST_F(SignatureDevicesTest, EachRotatingDiskGetsALaneOfItsOwn) {
  std::mt19937 random(5);
  for (const char* folder : {"flash", "spin", "spin2", "tape", "other"})
    AddFiles(folder, 4, random);
  FakeDevices devices(dir_);
  const struct {
    std::vector<std::string> folders;
    size_t lanes;  // flash and other share one; spin and spin2 one; tape one
  } cases[] = {
      {{"flash", "other"}, 1},
      {{"spin"}, 1},
      {{"spin", "spin2"}, 1},
      {{"flash", "spin"}, 2},
      {{"other", "spin", "spin2", "tape", "flash"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.folders));
    FSortListT list;
    for (const std::string& folder : c.folders) {
      for (int i = 0; i < 4; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d", i);
        list.Append(FNodeT::Make(dir_.Path("tree/" + folder), name, 100 + i, TimeStamp{}, false,
                                 false, -1, 0));
      }
    }
    const SigningPlan plan = PlanSigning(list);
    ASSERT_EQ(plan.lanes.size(), c.lanes);
    EXPECT_EQ(plan.laneOf.empty(), c.lanes == 1);
    std::vector<std::string> laneFolders(c.lanes);  // the folders each lane reads
    for (int i = 0; i < list.Count(); ++i) {
      const size_t lane = plan.laneOf.empty() ? 0 : plan.laneOf[static_cast<size_t>(i)];
      const std::string folder = c.folders[static_cast<size_t>(i / 4)];
      const bool rotating = folder == "spin" || folder == "spin2" || folder == "tape";
      EXPECT_EQ(plan.lanes[lane].physicalOrder, rotating) << folder;
      EXPECT_EQ(plan.lanes[lane].threads, rotating ? 1u : platform::DefaultWorkerThreads())
          << folder;
      const char key = folder == "spin2" ? 's' : folder == "other" ? 'f' : folder[0];
      if (laneFolders[lane].find(key) == std::string::npos) laneFolders[lane] += key;
    }
    for (const std::string& held : laneFolders) EXPECT_EQ(held.size(), 1u) << held;
    ScopedThreads four(4);
    for (const LanePlan& lane : PlanSigning(list).lanes) EXPECT_EQ(lane.threads, 4u);
    ScopedThreads one(1);
    EXPECT_EQ(PlanSigning(list).lanes.size(), 1u);
  }
}

// The files of a spinning disk and those of a flash disk are read at once: the spinning
// disk's by one thread in the order of their blocks, the flash disk's by several; the
// signatures are those of the record-by-record pass, with and without the shared read of
// the byte check (which the flash disk's files still get).
TEST_F(SignatureDevicesTest, ARotatingDiskAndAFlashDiskAreReadAtOnceEachByItsOwnPlan) {
  if (platform::DefaultWorkerThreads() < 2) GTEST_SKIP() << "one hardware thread";
  std::mt19937 random(9);
  AddFiles("flash", 300, random);  // before the spinning disk's in the list
  AddFiles("spin", 300, random);
  AddFiles("spin2", 50, random);
  FakeDevices devices(dir_);
  const std::vector<std::pair<bool, int32_t>> inOrder = SignedInOrder();
  std::vector<std::tuple<bool, uint64_t>> listOrder;  // the spinning disk's, as the list has them
  for (const auto& file : files_)
    if (file.first.rfind("spin/", 0) == 0)
      listOrder.push_back(DiskOrderKey(dir_.Path("tree/" + file.first)));
  ASSERT_FALSE(std::is_sorted(listOrder.begin(), listOrder.end()));

  for (const bool inStep : {false, true}) {
    SCOPED_TRACE(inStep ? "with the byte check's shared read" : "without");
    ByteTwins twins;
    SetByteTwins(inStep ? &twins : nullptr);
    ReadWatch watch(dir_.Path("tree/spin"), dir_.Path("tree/flash"));
    FSortListT list;
    FillList(list);
    {
      platform::ScopedIoFaults watching(watch.Faults());
      GetCRCsForAllMembers(list);
    }
    EXPECT_FALSE(watch.missed) << "the two disks were not read at once";
    EXPECT_EQ(Signatures(list), inOrder);

    std::vector<std::pair<std::string, std::thread::id>> spinning =
        watch.OpenedUnder(dir_.Path("tree/spin"));
    const auto spinning2 = watch.OpenedUnder(dir_.Path("tree/spin2"));
    spinning.insert(spinning.end(), spinning2.begin(), spinning2.end());
    ASSERT_EQ(spinning.size(), 350u);
    EXPECT_EQ(DistinctThreads(spinning), 1u);
    // Read in the order of their places, however the list has them.
    std::vector<std::tuple<bool, uint64_t>> places;
    for (const auto& opened : watch.OpenedUnder(dir_.Path("tree/spin")))
      places.push_back(DiskOrderKey(opened.first));
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));

    const auto flash = watch.OpenedUnder(dir_.Path("tree/flash"));
    EXPECT_EQ(flash.size(), 300u);
    EXPECT_GT(DistinctThreads(flash), 1u);
    EXPECT_EQ(DistinctThreads(spinning) + DistinctThreads(flash),
              DistinctThreads(watch.OpenedUnder(dir_.Path("tree"))));
    if (inStep) {
      // The flash disk's equal files are known as such from their one read; the spinning
      // disk's are not (the byte check reads them again).
      for (int i = 0; i < list.Count(); ++i) {
        const FNodeT* node = list.Nth(i);
        const bool onFlash = node->FullName.find("/tree/flash/") != std::string::npos;
        // Of each five files, the first two hold the same bytes, the next two the same size.
        const bool inPair = (node->FileNameView().back() - '0') % 5 <= 3;
        EXPECT_EQ(twins.Find(node) != nullptr, onFlash && inPair) << node->FullName;
      }
    }
  }
}

// A run with a spinning disk and nothing else is read by one thread, as ever.
TEST_F(SignatureDevicesTest, ARunOnOneRotatingDiskAloneIsReadByOneThread) {
  std::mt19937 random(13);
  AddFiles("spin", 200, random);
  FakeDevices devices(dir_);
  const std::vector<std::pair<bool, int32_t>> inOrder = SignedInOrder();
  platform::IoFaults faults;
  std::mutex mutex;
  std::set<std::thread::id> readers;
  faults.onOpenToRead = [&](const std::string&) {
    std::lock_guard lock(mutex);
    readers.insert(std::this_thread::get_id());
  };
  for (const bool inStep : {false, true}) {
    ByteTwins twins;
    SetByteTwins(inStep ? &twins : nullptr);
    readers.clear();
    FSortListT list;
    FillList(list);
    {
      platform::ScopedIoFaults watching(faults);
      GetCRCsForAllMembers(list);
    }
    EXPECT_EQ(Signatures(list), inOrder) << inStep;
    readers.erase(std::this_thread::get_id());  // looking for where the files lie
    EXPECT_EQ(readers.size(), 1u) << inStep;
    EXPECT_EQ(twins.Size(), 0u);
  }
}

// Groups, catalogue file and questions are those of the record-by-record pass on any
// number of threads, unreadable files on both disks included.
TEST_F(SignatureDevicesTest, GroupsAcrossDevicesAreThoseOfThePassInOrder) {
  std::mt19937 random(17);
  AddFiles("flash", 400, random);
  AddFiles("spin", 400, random);
  AddFiles("tape", 100, random);
  platform::IoFaults faults;
  faults.openErrno = EIO;
  faults.onlyName = "f0007";
  platform::ScopedIoFaults unreadable(faults);
  FakeDevices devices(dir_);
  const std::vector<std::string> inOrder = Grouping(1);
  ASSERT_EQ(inOrder.back(), "3 questions");
  for (const unsigned threads : {0u, 2u, 8u}) EXPECT_EQ(Grouping(threads), inOrder) << threads;
}

// Esc while both disks are read: the lanes stop before the question comes, the records
// read so far keep their signatures and the rest none, as the pass in order leaves them.
TEST_F(SignatureDevicesTest, EscStopsEveryLaneAndLeavesWhatThePassInOrderLeaves) {
  std::mt19937 random(21);
  AddFiles("flash", 8, random, 1 << 18);
  AddFiles("spin", 8, random, 1 << 18);
  FakeDevices devices(dir_);
  const std::vector<std::pair<bool, int32_t>> inOrder = SignedInOrder();
  Settings.ShowProgress = 1;
  const struct {
    bool inStep;
    int stopAt;  // the busy window's tick that answers Esc
    Answer answer;
  } cases[] = {{false, 3, Answer::Cancel}, {false, 12, Answer::Cancel}, {false, 12, Answer::Yes},
               {true, 3, Answer::Cancel},  {true, 12, Answer::Cancel},  {true, 12, Answer::Yes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "in step " << c.inStep << ", Esc at tick " << c.stopAt
                                    << ", answer " << static_cast<int>(c.answer));
    ByteTwins twins;
    SetByteTwins(c.inStep ? &twins : nullptr);
    FakeTicker ticker(c.stopAt);
    ScopedBusyWindow busy(ticker);
    FakeProgressLine line;
    FakeQuestions questions({c.answer});
    FSortListT list;
    FillList(list);
    GetCRCsForAllMembers(list);

    ASSERT_EQ(questions.asked.size(), 1u) << ticker.ticks << " ticks";
    const std::vector<std::pair<bool, int32_t>> sigs = Signatures(list);
    std::vector<int> unsignedAt;
    for (int i = 0; i < list.Count(); ++i) {
      if (sigs[static_cast<size_t>(i)].first) {
        EXPECT_EQ(sigs[static_cast<size_t>(i)], inOrder[static_cast<size_t>(i)]) << i;
      } else {
        unsignedAt.push_back(i);
      }
    }
    ASSERT_FALSE(unsignedAt.empty());
    const int stopped = unsignedAt.front();
    if (c.answer == Answer::Cancel) {
      EXPECT_EQ(unsignedAt.size(), static_cast<size_t>(list.Count() - stopped));
      EXPECT_EQ(line.texts.size(), static_cast<size_t>(stopped + 1));
    } else {
      EXPECT_EQ(unsignedAt, std::vector<int>{stopped});
      EXPECT_EQ(line.texts.size(), static_cast<size_t>(list.Count()));
    }
  }
}

// The first and last blocks of large files are read as the signature pass reads: the
// two disks at once, the spinning one by one thread; what is judged stays the same.
TEST_F(SignatureDevicesTest, SampledBlocksOfBothDisksAreReadAtOnce) {
  std::mt19937 random(25);
  AddFiles("flash", 60, random, int{kSampledFileSize} + 100);
  AddFiles("spin", 60, random, int{kSampledFileSize} + 100);
  FakeDevices devices(dir_);
  FSortListT list;
  FillList(list);
  std::vector<bool> alone;
  {
    ScopedThreads one(1);
    alone = UnmatchableBySampling(list, PlanSigning(list));
  }
  ASSERT_EQ(std::count(alone.begin(), alone.end(), true), 2 * (12 * 3));  // 2, 3 and 4 of 5
  ReadWatch watch(dir_.Path("tree/spin"), dir_.Path("tree/flash"), false, true);
  {
    platform::ScopedIoFaults watching(watch.Faults());
    EXPECT_EQ(UnmatchableBySampling(list, PlanSigning(list)), alone);
  }
  EXPECT_FALSE(watch.missed) << "the two disks were not read at once";
  const auto spinning = watch.OpenedUnder(dir_.Path("tree/spin"));
  EXPECT_EQ(spinning.size(), 60u);
  EXPECT_EQ(DistinctThreads(spinning), 1u);
}

}  // namespace
