// Threads started through pthreads, so that a stack size can be asked for and a refusal
// comes back as a status, with the end signals blocked in the new thread.

#include "search/spawn.h"

#include <signal.h>

#include <memory>
#include <new>
#include <utility>

namespace sach {

namespace {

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
  pthread_attr_setstacksize(&attr, stackBytes);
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
