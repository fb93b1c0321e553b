/*
 * Gives tests temporary folders, whole-file reads and writes, and child processes. RunProcess
 * combines them: it points the child's output at files in a TempDir, starts it through SpawnChild,
 * waits, and reads the files back. With files instead of pipes, a child that prints a lot cannot
 * block on a full pipe while the parent is still waiting for it.
 */
#include "support/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so the string must be writable and afterwards
  // holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, as an exception leaving a
  // destructor would end the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string, so callers can poll a log that does not
// exist yet.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& content) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

namespace {

// The environment of a child: ours, with the extra entries in place of variables of the same name.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra_env) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The name keeps its "=", so an extra entry "PATH=/x" replaces PATH but leaves a variable
    // called PATHS alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& extra : extra_env) replaced = replaced || extra.rfind(name, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return env;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn is done. The closing null marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Owns the two posix_spawn descriptions for the length of one spawn.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

constexpr int kWriteFlags = O_WRONLY | O_CREAT | O_TRUNC;

}  // namespace

pid_t SpawnChild(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                 const std::vector<std::string>& extra_env, const ChildStreams& streams) {
  std::vector<std::string> args = argv, env = childEnvironment(extra_env);
  std::vector<char*> arg_ptrs = pointers(args), env_ptrs = pointers(env);
  SpawnSetup setup;
  // File actions run in the child in the order they are added. The folder change comes first, so
  // relative output paths, like a relative argv[0], are resolved against `cwd`, and the test
  // program's own folder stays as it is.
  posix_spawn_file_actions_addchdir_np(&setup.actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (!streams.out_file.empty()) {
    posix_spawn_file_actions_addopen(&setup.actions, 1, streams.out_file.c_str(), kWriteFlags, 0600);
  } else if (streams.out_fd >= 0) {
    // The copy made by dup2 is not close-on-exec, so descriptor 1 survives the exec even when
    // out_fd itself does not.
    posix_spawn_file_actions_adddup2(&setup.actions, streams.out_fd, 1);
  }
  if (!streams.err_file.empty()) {
    posix_spawn_file_actions_addopen(&setup.actions, 2, streams.err_file.c_str(), kWriteFlags, 0600);
  }
  // The test runner may block or catch signals; the child starts with the default mask and actions.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so each signal to be reset has to be named here.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGCHLD}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, arg_ptrs[0], &setup.actions, &setup.attr, arg_ptrs.data(), env_ptrs.data());
  if (failed != 0) {
    // posix_spawn returns its error number and need not set errno, which callers of this function
    // read.
    errno = failed;
    return -1;
  }
  return pid;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::vector<std::string>& extra_env) {
  ProcessResult result;
  TempDir capture("orvane-capture");
  const auto out_path = capture.path() / "out", err_path = capture.path() / "err";
  // Both paths lie in `capture`, which lives until the function returns, after the files have been
  // read.
  const pid_t pid = SpawnChild(argv, cwd, extra_env, {.out_file = out_path, .err_file = err_path});
  if (pid < 0) {
    result.err = std::string("could not start ") + argv[0] + ": " + strerror(errno);
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A child ended by a signal keeps the initial -1, but what it wrote before that is still
  // returned.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

}  // namespace testsupport
