// Signals that end the game. They stay blocked while the program works and are let
// through atomically with the wait for input (ppoll), so that one that comes just before
// the wait is not lost while the program sleeps in a read.

#include "game/signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "search/search.h"

namespace sach {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t noted = 0;
bool catching = false;
sigset_t blocked;  // the end signals that are caught
sigset_t waiting;  // the mask while the prompt waits

void onEndSignal(int sig) {
  noted = sig;
  searchInterrupt.store(true);
  searchStop.store(true);
}

}  // namespace

void catchEndSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  sigemptyset(&blocked);
  for (int sig : kEndSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = onEndSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;
    if (::sigaction(sig, &act, nullptr) == 0) sigaddset(&blocked, sig);
  }
  ::pthread_sigmask(SIG_BLOCK, &blocked, &waiting);
  for (int sig : kEndSignals) sigdelset(&waiting, sig);
  catching = true;
}

bool waitForInput(std::FILE* in) {
  if (noted != 0) return false;
  if (!catching || in != stdin) return true;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  // A signal taken by another thread that lets it through (one started while the engine
  // thought) does not wake this wait: it looks again now and then.
  const timespec tick{0, 250 * 1000 * 1000};
  for (;;) {
    const int r = ::ppoll(&p, 1, &tick, &waiting);
    if (noted != 0) return false;
    if (r > 0 || (r < 0 && errno != EINTR)) return true;  // input, its end or an error
  }
}

InputWait waitForInputFor(std::FILE* in, std::int64_t ms) {
  if (noted != 0) return InputWait::kSignalled;
  if (in != stdin) return InputWait::kReady;
  pollfd p{::fileno(in), POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return InputWait::kTimedOut;
    // Short ticks, as in waitForInput, so that a signal taken by another thread is seen.
    const std::int64_t slice = left < 250 ? left : 250;
    const timespec tick{0, static_cast<long>(slice) * 1000 * 1000};
    const int r = ::ppoll(&p, 1, &tick, catching ? &waiting : nullptr);
    if (noted != 0) return InputWait::kSignalled;
    if (r > 0 || (r < 0 && errno != EINTR)) return InputWait::kReady;
  }
}

void allowEndSignals(bool on) {
  if (catching) ::pthread_sigmask(on ? SIG_UNBLOCK : SIG_BLOCK, &blocked, nullptr);
}

int endSignal() { return noted; }

void raiseEndSignal() {
  const int sig = noted;
  if (sig == 0) return;
  std::fflush(nullptr);
  ::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
}

}  // namespace sach
