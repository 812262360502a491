// The one way the programs start a thread: the readers, the thinkers, the timers and the
// helpers of both searches. A thread that cannot be had (the process limit, no memory for
// its stack) is a false from start(), never an exception, and the caller goes on with
// fewer threads or does the work itself. Every thread starts with the signals that end a
// game blocked, so that they reach only the thread that waits for them.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <initializer_list>

namespace sach {

// Stacks, beside the thread-local storage that each thread gets on its stack: for a thread
// that only waits, reads or keeps time; for one that searches (the main thread's).
constexpr std::size_t kSmallStack = std::size_t{256} << 10;
constexpr std::size_t kSearchStack = std::size_t{8} << 20;

class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;  // *this must not be running
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();  // joins a thread still running

  // Runs `work` on a new thread with stackBytes of stack for its frames; false, with
  // nothing started, when no thread can be had.
  bool start(std::function<void()> work, std::size_t stackBytes = kSearchStack) noexcept;
  bool joinable() const { return running_; }
  void join();
  void detach();

 private:
  pthread_t id_{};
  bool running_ = false;
};

// Whether threads with these stacks could all be had now: they are started, and ended
// again at once.
bool threadsToSpare(std::initializer_list<std::size_t> stacks);

}  // namespace sach
