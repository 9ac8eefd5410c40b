// Running other programs: in the foreground of this terminal, or with their output captured.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/errno_status.h"

extern char** environ;

namespace platform {
namespace {

// Spawn attributes that give the child the default actions of the signals this process
// may ignore or catch, and no blocked signals.
class ChildSignals {
 public:
  ChildSignals() {
    posix_spawnattr_init(&attr_);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigmask(&attr_, &noneBlocked);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~ChildSignals() { posix_spawnattr_destroy(&attr_); }
  ChildSignals(const ChildSignals&) = delete;
  ChildSignals& operator=(const ChildSignals&) = delete;
  const posix_spawnattr_t* Get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// waitpid without EINTR: the exit code, 128 + signal, -1 on failure.
int WaitFor(pid_t pid) {
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int RunViewerInForeground(const std::string& viewerCommand, const std::string& file) {
  // Without a viewer the shell would run the file itself: a file under review is never
  // started as a program.
  if (viewerCommand.find_first_not_of(" \t") == std::string::npos) return -1;
  // The file is "$1" of the shell: it reaches the viewer as one word, never parsed.
  const std::string script = viewerCommand + " \"$1\"";
  const char* argv[] = {"sh", "-c", script.c_str(), "sh", file.c_str(), nullptr};

  // While the viewer has the terminal, Ctrl+C and Ctrl+\ are meant for it: this
  // process ignores them (as system() does) and the child gets the default actions.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  int result = -1;
  {
    const ChildSignals signals;
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, signals.Get(), const_cast<char* const*>(argv),
                    environ) == 0)
      result = WaitFor(pid);
  }

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}

CapturedProgram::~CapturedProgram() {
  if (pid_ > 0) Stop();
  Finish();
}

void CapturedProgram::Stop() {
  // Asked to end first; a program that has not ended after a short while is killed: some
  // hang in their own handler when the signal meets them on their way out.
  constexpr int kGraceMs = 500;
  constexpr int kPollMs = 5;
  ::kill(pid_, SIGTERM);
  for (int waited = 0; waited < kGraceMs; waited += kPollMs) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_ || (ended < 0 && errno != EINTR)) {
      pid_ = -1;
      return;
    }
    ::usleep(kPollMs * 1000);
  }
  ::kill(pid_, SIGKILL);
}

bool CapturedProgram::Start(const std::string& path, const std::vector<std::string>& args,
                            int32_t& status, int passFd) {
  if (pid_ > 0) {
    status = StatusFromErrno(EBUSY);
    return false;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    status = StatusFromErrno(errno);
    return false;
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, kPassedFd);
  pid_t pid = -1;
  int spawned;
  {
    const ChildSignals signals;
    spawned = posix_spawn(&pid, path.c_str(), &actions, signals.Get(), argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  // Only the child holds the writing end now: its end of output is the pipe's end.
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    status = StatusFromErrno(spawned);
    return false;
  }
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  readFd_ = fds[0];
  return true;
}

int64_t CapturedProgram::ReadSome(char* buffer, size_t size, int timeoutMs) {
  if (readFd_ < 0) return 0;
  struct pollfd wait = {readFd_, POLLIN, 0};
  ::poll(&wait, 1, timeoutMs);
  ssize_t got;
  do {
    got = ::read(readFd_, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got >= 0) return got;
  return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
}

int CapturedProgram::Finish() {
  if (readFd_ >= 0) {
    ::close(readFd_);
    readFd_ = -1;
  }
  if (pid_ <= 0) return -1;
  const int code = WaitFor(pid_);
  pid_ = -1;
  return code;
}

}  // namespace platform
