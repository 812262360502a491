// The one way the programs start a thread: the readers, the thinkers, the timers and the
// helpers of both searches. A thread that cannot be had (the process limit, no memory for
// its stack) is a false from start(), never an exception, and the caller goes on with
// fewer threads or does the work itself. Every thread starts with the signals that end a
// game blocked, so that they reach only the thread that waits for them.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace sach {

// The stack of a thread that only waits, reads or keeps time.
constexpr std::size_t kSmallStack = std::size_t{256} << 10;
// The stack of a thread that searches, the same as the main thread's by default.
constexpr std::size_t kSearchStack = std::size_t{8} << 20;

class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;  // *this must not be running
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();  // joins a thread still running

  // Runs `work` on a new thread with a stack of stackBytes; false, with nothing started,
  // when no thread can be had.
  bool start(std::function<void()> work, std::size_t stackBytes = kSearchStack) noexcept;
  bool joinable() const { return running_; }
  void join();
  void detach();

 private:
  pthread_t id_{};
  bool running_ = false;
};

}  // namespace sach
