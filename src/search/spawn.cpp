// Threads started through pthreads, so that a stack size can be asked for and a refusal
// comes back as a status, with the end signals blocked in the new thread.

#include "search/spawn.h"

#include <link.h>
#include <signal.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace sach {

namespace {

// The thread-local storage of every loaded object, which glibc carves out of each
// thread's stack: the game position of a thread alone is half a megabyte.
std::size_t threadLocalBytes() {
  static const std::size_t bytes = [] {
    std::size_t sum = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
          for (int i = 0; i < info->dlpi_phnum; ++i)
            if (info->dlpi_phdr[i].p_type == PT_TLS)
              *static_cast<std::size_t*>(data) += info->dlpi_phdr[i].p_memsz;
          return 0;
        },
        &sum);
    return sum;
  }();
  return bytes;
}

void* runWork(void* arg) {
  const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
  (*work)();
  return nullptr;
}

}  // namespace

Thread::Thread(Thread&& other) noexcept : id_(other.id_), running_(other.running_) {
  other.running_ = false;
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (running_) join();
    id_ = other.id_;
    running_ = std::exchange(other.running_, false);
  }
  return *this;
}

Thread::~Thread() {
  if (running_) join();
}

bool Thread::start(std::function<void()> work, std::size_t stackBytes) noexcept {
  if (running_) return false;
  auto* arg = new (std::nothrow) std::function<void()>;
  if (arg == nullptr) return false;
  *arg = std::move(work);  // a move of a function: no allocation
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    delete arg;
    return false;
  }
  pthread_attr_setstacksize(&attr, stackBytes + threadLocalBytes());
  // The new thread inherits the mask it is started with: the end signals blocked.
  sigset_t ending, old;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &old);
  const int r = pthread_create(&id_, &attr, runWork, arg);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  if (r != 0) {
    delete arg;
    return false;
  }
  running_ = true;
  return true;
}

bool threadsToSpare(std::initializer_list<std::size_t> stacks) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::vector<Thread> probes(stacks.size());
  bool all = true;
  std::size_t i = 0;
  for (std::size_t stack : stacks) {
    all = probes[i++].start(
              [&] {
                std::unique_lock<std::mutex> lock(mutex);
                released.wait(lock, [&] { return release; });
              },
              stack) &&
          all;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  released.notify_all();
  return all;  // the probes are joined here
}

void Thread::join() {
  if (!running_) return;
  pthread_join(id_, nullptr);
  running_ = false;
}

void Thread::detach() {
  if (!running_) return;
  pthread_detach(id_);
  running_ = false;
}

}  // namespace sach
