#include "platform/background/background.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/no_destructor.h"

namespace platform::background {
namespace {

// Guards `running`; the condition tells waiters when it drops to zero.
std::mutex mu;
int running = 0;

// Built on first use, so work started while the program is still starting finds it.
std::condition_variable& idle() {
  static NoDestructor<std::condition_variable> cv;
  return *cv;
}

void finish() {
  std::lock_guard lock(mu);
  if (--running == 0) idle().notify_all();
}

}  // namespace

void Start(std::function<void()> work) {
  {
    std::lock_guard lock(mu);
    ++running;
  }
  auto run = [](const std::function<void()>& w) {
    try {
      w();
    } catch (...) {
    }
    finish();
  };
  try {
    std::thread(run, work).detach();
  } catch (const std::system_error&) {
    run(work);  // no thread to be had: do the work here rather than lose it
  }
}

void WaitIdle() {
  std::unique_lock lock(mu);
  idle().wait(lock, [] { return running == 0; });
}

bool WaitIdleFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu);
  return idle().wait_for(lock, limit, [] { return running == 0; });
}

int Running() {
  std::lock_guard lock(mu);
  return running;
}

}  // namespace platform::background
