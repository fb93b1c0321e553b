/*
 * Supplies what the world-based tests share: a folder that is cleaned up even after a crash,
 * readers for received mails and the task log, and a manual clock. A test takes a mark with
 * MailCount or TaskLogSize, and MailsSince or TaskLogSince later waits for background work and
 * returns what lies beyond it. WorldFolder::Enter has to run before the log is read, because the
 * log's path is relative to the working folder.
 */
#include "support/world_test.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/background/background.h"
#include "platform/time/clock.h"
#include "platform/time/time_source.h"
#include "utils/file_log.h"

extern char** environ;

namespace testsupport {
namespace {

const std::filesystem::path kTaskLog = "tovrellog/orvane_task.log";

// Once process $1 has gone: stops every process that names a file under the folder $2 (the world's
// servers, whose certificates and records live there), then removes the folder.
constexpr const char* kWatchScript = R"sh(while kill -0 "$1" 2>/dev/null; do sleep 1; done
for p in /proc/[0-9]*; do
  [ "${p#/proc/}" = "$$" ] && continue
  case "$(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)" in *"$2/"*) kill "${p#/proc/}" 2>/dev/null ;; esac
done
rm -rf -- "$2")sh";

// Starts a process, in a session of its own (an interrupt from the terminal does not reach it) and
// holding none of our descriptors (nobody waits on a pipe of ours because of it), that cleans up
// after this process once it has ended. After a normal end there is nothing left to clean.
void cleanUpAfterExit(const std::filesystem::path& dir) {
  const std::string script = kWatchScript;
  // The argument after the script becomes its $0, so the process id is $1 and the folder $2.
  std::vector<std::string> args = {"/bin/sh",   "-c", script, "world-folder-watch", std::to_string(getpid()),
                                   dir.string()};
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn is
  // done.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Opened on /dev/null rather than left closed, so that files the script opens do not take the
  // standard numbers.
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&files, fd, "/dev/null", O_RDWR, 0);
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  // posix_spawn returns the error number itself. The child is not waited for, as it is meant to
  // outlive this process.
  if (posix_spawn(&pid, argv[0], &files, &attr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start the watcher of " << dir;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
}

}  // namespace

WorldFolder::WorldFolder(const std::string& prefix) : dir_(prefix) { cleanUpAfterExit(dir_.path()); }

void WorldFolder::Enter() const {
  // The folder is changed first so that the log opened next is created inside it.
  std::filesystem::current_path(dir_.path());
  utils::InitFileLog();
}

// Does not wait for background work, so a caller wanting a stable mark calls WaitIdle beforehand.
size_t MailCount(SmtpTestServer& server) { return server.Record()["messages"].size(); }

std::vector<ReceivedMail> MailsSince(SmtpTestServer& server, size_t seen) {
  platform::background::WaitIdle();
  std::vector<ReceivedMail> out;
  const auto messages = server.Record()["messages"];
  for (size_t i = seen; i < messages.size(); ++i) {
    const auto& parsed = messages[i]["parsed"];
    ReceivedMail mail{parsed["subject"].get<std::string>(), "", {}};
    // A mail without an HTML part has no string here, and its `html` stays empty.
    if (parsed["html"].is_string()) mail.html = parsed["html"].get<std::string>();
    // Drops the one line end that closes the body, so tests can compare with the text they expect.
    if (mail.html.ends_with("\r\n")) mail.html.resize(mail.html.size() - 2);
    for (const auto& r : messages[i]["rcpt_tos"]) mail.rcpt_tos.push_back(r.get<std::string>());
    out.push_back(std::move(mail));
  }
  return out;
}

void ExpectAlert(const ReceivedMail& mail, const std::string& title, const std::string& body) {
  EXPECT_EQ(mail.rcpt_tos, std::vector<std::string>{"ops@example.com"});
  // After the title come a space and 16 random-looking characters, hence 17: a title of 5
  // characters needs a subject of 22. This must hold first, since substr throws when it starts
  // past the end.
  ASSERT_EQ(mail.subject.size(), title.size() + 17) << mail.subject;
  EXPECT_EQ(mail.subject.substr(0, title.size() + 1), title + " ");
  EXPECT_EQ(mail.subject.substr(title.size() + 1)
                .find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!@#$%^&*"),
            std::string::npos)
      << mail.subject;
  EXPECT_EQ(mail.html, body);
}

size_t TaskLogSize() { return ReadFile(kTaskLog).size(); }

std::vector<std::string> TaskLogSince(size_t seen) {
  platform::background::WaitIdle();
  const std::string text = ReadFile(kTaskLog);
  // A log shorter than the mark has been started anew, so all of it is new: with a mark of 500 and
  // 120 bytes present, the whole text is used.
  return LogMessages(text.size() < seen ? text : text.substr(seen));
}

std::vector<std::string> LogMessages(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Text after the last newline is an unfinished line and is left out.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    // A time stamp of 23 characters and the 6 of the level marker make up the 29 removed. The size
    // is tested first because compare throws when its start lies past the end. Lines of another
    // form are kept whole.
    if (line.size() >= 29 && line.compare(23, 6, " [I]  ") == 0) line.erase(0, 29);
    lines.push_back(std::move(line));
  }
  return lines;
}

void DropTriggers(ScratchDatabase& db) {
  for (const auto& row :
       db.QueryRows("SELECT trigger_name FROM information_schema.triggers WHERE trigger_schema = DATABASE()")) {
    db.Exec("DROP TRIGGER " + row[0]);
  }
}

// Quotes and backslashes are doubled, so O'Neil becomes 'O''Neil' with its outer quotes. Doubling
// the backslash suits the server's default mode, where it is an escape character.
std::string SqlText(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  return out + "'";
}

void WorldTest::SetUp() { clock_ = UseManualClock(platform::FromLocal(2021, 3, 9, hour_, minute_, 0)); }

void WorldTest::TearDown() {
  // Jobs may still read the manual clock, so they have to end before it is withdrawn.
  platform::background::WaitIdle();
  platform::SetTimeSource(nullptr);
}

// Needs the clock made by SetUp, so it cannot be called from a fixture's constructor.
void WorldTest::At(int year, int month, int day, int hour, int minute, int second) const {
  clock_->Set(platform::FromLocal(year, month, day, hour, minute, second));
}

}  // namespace testsupport
