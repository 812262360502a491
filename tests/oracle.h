// Debian's stockfish as an oracle for the tests: a process on two pipes that counts
// move paths of a FEN position. Used only from tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace sach {

// The path of program `name` on the PATH or in /usr/games, where Debian puts chess
// programs; "" when it is in neither.
inline std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = std::string(path != nullptr ? path : "") + ":/usr/games";
  std::size_t begin = 0;
  while (begin <= dirs.size()) {
    std::size_t end = dirs.find(':', begin);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > begin ? dirs.substr(begin, end - begin) : ".";
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return "";
}

inline const std::string& stockfishPath() {
  static const std::string path = findProgram("stockfish");
  return path;
}

inline bool stockfishInstalled() { return !stockfishPath().empty(); }

// A stockfish process with its standard input and output on two pipes.
class Oracle {
 public:
  bool start() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) dup2(devnull, STDERR_FILENO);
      close(in[1]);
      close(out[0]);
      execl(stockfishPath().c_str(), "stockfish", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
    send("uci");
    std::string line;
    while (readLine(&line))
      if (line == "uciok") return true;
    return false;
  }

  ~Oracle() {
    if (to_ != nullptr) {
      send("quit");
      std::fclose(to_);
    }
    if (from_ != nullptr) std::fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // Perft with divide: the count of each root move and the total.
  bool perft(const std::string& fen, int d, std::map<std::string, std::uint64_t>* divide,
             std::uint64_t* total) {
    send("position fen " + fen);
    send("go perft " + std::to_string(d));
    std::string line;
    while (readLine(&line)) {
      unsigned long long n = 0;
      char move[8];
      if (std::sscanf(line.c_str(), "Nodes searched: %llu", &n) == 1) {
        *total = n;
        return true;
      }
      if (std::sscanf(line.c_str(), "%7[a-h1-8qnbr]: %llu", move, &n) == 2) (*divide)[move] = n;
    }
    return false;
  }

 private:
  void send(const std::string& s) {
    std::fprintf(to_, "%s\n", s.c_str());
    std::fflush(to_);
  }
  bool readLine(std::string* line) {
    char buf[512];
    if (std::fgets(buf, sizeof buf, from_) == nullptr) return false;
    *line = buf;
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return true;
  }

  pid_t pid_ = -1;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
};

}  // namespace sach
