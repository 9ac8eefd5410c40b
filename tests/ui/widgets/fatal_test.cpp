// The fatal path: screen, log entry, beep and pause, non-zero exit for exceptions and signals.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <thread>

#include "msg/error_log.h"
#include "msg/run_time_error.h"
#include "platform/beep.h"
#include "platform/clock.h"
#include "ui/widgets/fatal.h"

namespace ui {
namespace {

class FatalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("gemellix_fatal_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ErrLogName = (dir_ / "GEMELLIX.ERR").string();
    SupportContact.reset();
    out_ = std::tmpfile();
    SetFatalOutput(out_);
    platform::SetBeepHandler([this](int hz, int ms) { beeps_.emplace_back(hz, ms); });
  }
  void TearDown() override {
    platform::SetBeepHandler({});
    SetFatalOutput(nullptr);
    std::fclose(out_);
    SupportContact.reset();
    ErrLogName.clear();
    std::filesystem::remove_all(dir_);
  }
  std::string Output() {
    std::fflush(out_);
    std::rewind(out_);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out_)) > 0) text.append(buf, n);
    return text;
  }
  std::string Log() {
    std::ifstream in(ErrLogName);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
  std::FILE* out_ = nullptr;
  std::vector<std::pair<int, int>> beeps_;
  platform::FakeClock clock_;
  platform::ScopedClock scoped_{clock_};
};

TEST_F(FatalTest, ShowsTheErrorLogsItBeepsPausesAndNeverAnswersZero) {
  const int exitCode = FatalExitHandler(216, 0x1234ABCD);
  EXPECT_EQ(exitCode, 216);
  const std::string out = Output();
  EXPECT_NE(out.find("Fatal Error: etFatal + General Protection fault @ 1234ABCD\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Please review the: " + ErrLogName + " error log file\n"), std::string::npos);
  EXPECT_NE(Log().find("L1: etFatal + General Protection fault"), std::string::npos);
  EXPECT_NE(Log().find("L2: 1234ABCD"), std::string::npos);
  EXPECT_EQ(beeps_, (std::vector<std::pair<int, int>>{{880, 100}}));
  EXPECT_EQ(clock_.SleptMs(), 4000);
}

TEST_F(FatalTest, WithASupportContactTheUserIsToldWhomToSendTheLogTo) {
  SupportContact = "support@example.org";
  FatalExitHandler(203, 0);
  const std::string out = Output();
  EXPECT_NE(out.find("Please send the " + ErrLogName + " file to:\nsupport@example.org for review\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Please review"), std::string::npos);
}

TEST_F(FatalTest, CodeTwoFiftyFiveEndsSilentlyButNotWithSuccess) {
  EXPECT_EQ(FatalExitHandler(fatal::kSilent, 0), 255);
  EXPECT_EQ(Output(), "");
  EXPECT_FALSE(std::filesystem::exists(ErrLogName));
  EXPECT_TRUE(beeps_.empty());
  EXPECT_EQ(clock_.SleptMs(), 0);
}

TEST_F(FatalTest, RunGuardedTurnsEscapedExceptionsIntoRunTimeErrors) {
  struct Case {
    std::function<int()> body;
    int exitCode;
    std::string text;
  };
  const Case cases[] = {
      {[]() -> int { throw std::bad_alloc(); }, 203, "Heap overflow error"},
      {[]() -> int { throw RunTimeError{101}; }, 101, "Disk write error"},
      {[]() -> int { throw 42; }, 217, "Unhandled Exception"},
  };
  for (const Case& c : cases) {
    std::rewind(out_);
    EXPECT_EQ(RunGuarded(c.body), c.exitCode);
    EXPECT_NE(Output().find(c.text), std::string::npos) << c.text;
  }
  EXPECT_EQ(RunGuarded([] { return 0; }), 0);
  EXPECT_EQ(RunGuarded([] { return 1; }), 1);
}

TEST_F(FatalTest, ExitCodesStayNonZero) {
  EXPECT_EQ(FatalExitCode(200), 200);
  EXPECT_EQ(FatalExitCode(0), 255);
  EXPECT_EQ(FatalExitCode(18221), 255);
  EXPECT_EQ(FatalExitCode(-3), 255);
}

// In a child process: the signal handlers end the process through the fatal path.
void RaiseUnderFakeClock(int signo) {
  static platform::FakeClock clock;
  platform::SetClock(&clock);
  SetFatalOutput(stderr);
  InstallFatalHandlers();
  std::raise(signo);
}

TEST_F(FatalTest, FatalSignalsEndWithTheirRunTimeCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int signo;
    int exitCode;
    const char* text;
  };
  const Case cases[] = {{SIGFPE, 200, "Division by zero"},
                        {SIGSEGV, 216, "General Protection fault"},
                        {SIGBUS, 216, "General Protection fault"},
                        {SIGABRT, 217, "Unhandled Exception"}};
  for (const Case& c : cases) {
    EXPECT_EXIT(RaiseUnderFakeClock(c.signo), ::testing::ExitedWithCode(c.exitCode),
                std::string("Fatal Error: etFatal \\+ ") + c.text)
        << c.signo;
  }
}

TEST_F(FatalTest, AnExceptionReachingTerminateTakesTheFatalPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto escape = [] {
    static platform::FakeClock clock;
    platform::SetClock(&clock);
    SetFatalOutput(stderr);
    InstallFatalHandlers();
    std::thread([] { throw std::bad_alloc(); }).join();
  };
  EXPECT_EXIT(escape(), ::testing::ExitedWithCode(203), "Heap overflow error");
}

}  // namespace
}  // namespace ui
