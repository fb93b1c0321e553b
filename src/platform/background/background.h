// Background work started by task runs (alert mails, workbooks, freeze checks). Each piece runs on a
// thread of its own, detached; the facility counts what is still running so that a one-off run of a
// task, and the tests, can wait for it. Thread-safe.
#pragma once

#include <chrono>
#include <functional>

namespace platform::background {

// Starts `work` on a new thread and returns at once; when no thread can be made it runs `work` in the
// caller. Exceptions escaping `work` are swallowed.
void Start(std::function<void()> work);

// Blocks until no background work is running (work started meanwhile is waited for too).
void WaitIdle();

// As WaitIdle, giving up after `limit`; true when idle.
bool WaitIdleFor(std::chrono::milliseconds limit);

int Running();

}  // namespace platform::background
