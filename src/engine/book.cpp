// The Polyglot book file: a binary search for the first entry of a key, then the entries
// that follow it with the same key.

#include "engine/book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/language.h"
#include "board/polyglot.h"

namespace sach {

namespace {

// The first byte ends up highest: the bytes 01 02 give 0x0102 = 258. At most 8 bytes fit the
// result; with more, the leading ones would be shifted out.
std::uint64_t bigEndian(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

BookEntry decode(const unsigned char* p) {
  BookEntry e;
  e.key = bigEndian(p, 8);
  e.move = static_cast<std::uint16_t>(bigEndian(p + 8, 2));
  e.weight = static_cast<std::uint16_t>(bigEndian(p + 10, 2));
  e.learn = static_cast<std::uint32_t>(bigEndian(p + 12, 4));
  return e;
}

// Reads exactly `size` bytes at `offset`, through short reads and signals.
bool readAt(int fd, unsigned char* to, std::size_t size, off_t offset) {
  // Each read names its own offset, so the descriptor's file position plays no part. A return of 0
  // is the end of the file and fails too, since the caller needs the whole size.
  while (size > 0) {
    const ssize_t n = ::pread(fd, to, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

void refuse(char* err, std::size_t errSize, const char* path, const char* why) {
  if (err != nullptr && errSize > 0)
    std::snprintf(err, errSize, say("kniha otvorenia %s: %s", "opening book %s: %s"), path, why);
}

}  // namespace

BookFile::~BookFile() { close(); }

void BookFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  entries_ = 0;
  path_.clear();
}

// All checks run on a local descriptor, and the members change only after the last one passes.
// That is what keeps the earlier book usable after a refusal.
bool BookFile::open(const char* path, char* err, std::size_t errSize) {
  if (err != nullptr && errSize > 0) err[0] = '\0';
  // Never wait on a FIFO; anything but a regular file is refused below.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    refuse(err, errSize, path, std::strerror(errno));
    return false;
  }
  // Doubles as the fault flag: while it is empty nothing is wrong, so the order check runs only on
  // a file that passed the tests before it.
  char why[128] = "";
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    std::snprintf(why, sizeof why, "%s", std::strerror(errno));
  else if (S_ISDIR(st.st_mode))
    std::snprintf(why, sizeof why, "%s", std::strerror(EISDIR));
  else if (!S_ISREG(st.st_mode))
    std::snprintf(why, sizeof why, "%s", say("nie je obycajny subor", "not a regular file"));
  else if (st.st_size == 0)
    std::snprintf(why, sizeof why, "%s", say("je prazdna", "is empty"));
  else if (st.st_size % kBookEntrySize != 0)
    std::snprintf(why, sizeof why,
                  say("dlzka %lld bajtov nie je nasobkom 16 (orezany subor?)",
                      "its size of %lld bytes is no multiple of 16 (a truncated file?)"),
                  static_cast<long long>(st.st_size));

  // The order, checked once by reading the file through in blocks: a search in an unsorted
  // book would miss entries without a sign.
  const std::uint64_t count = static_cast<std::uint64_t>(st.st_size) / kBookEntrySize;
  if (why[0] == '\0') {
    constexpr std::uint64_t kBlock = 4096;  // entries per read
    static thread_local unsigned char buffer[kBlock * kBookEntrySize];
    std::uint64_t previous = 0;
    for (std::uint64_t first = 0; first < count && why[0] == '\0'; first += kBlock) {
      // The last block may be shorter: 5000 entries are read as 4096 and then 904.
      const std::uint64_t n = count - first < kBlock ? count - first : kBlock;
      if (!readAt(fd, buffer, n * kBookEntrySize, static_cast<off_t>(first * kBookEntrySize))) {
        std::snprintf(why, sizeof why, "%s", errno != 0 ? std::strerror(errno) : "read failed");
        break;
      }
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t key = bigEndian(buffer + i * kBookEntrySize, 8);
        // Equal keys pass, because one position may have several entries. The previous key carries
        // over from block to block, so entry 4096 is compared with entry 4095; only entry 0 has
        // nothing before it.
        if (first + i > 0 && key < previous) {
          std::snprintf(why, sizeof why,
                        say("zaznam %llu nie je zoradeny podla kluca",
                            "entry %llu is out of key order (the book is not sorted)"),
                        static_cast<unsigned long long>(first + i));
          break;
        }
        previous = key;
      }
    }
  }
  if (why[0] != '\0') {
    ::close(fd);
    refuse(err, errSize, path, why);
    return false;
  }
  close();
  fd_ = fd;
  entries_ = count;
  path_ = path;
  return true;
}

bool BookFile::read(std::uint64_t index, BookEntry* e) const {
  unsigned char bytes[kBookEntrySize];
  if (!readAt(fd_, bytes, sizeof bytes, static_cast<off_t>(index * kBookEntrySize))) return false;
  *e = decode(bytes);
  return true;
}

int BookFile::find(std::uint64_t key, BookEntry* out, int most) const {
  if (fd_ < 0) return 0;
  // Step 1. The first entry whose key is not below `key`
  std::uint64_t low = 0, high = entries_;
  BookEntry e;
  // Entries before low have smaller keys, entries from high on do not. With keys 3, 5, 5, 9 and a
  // search for 5, mid is 2, 1, then 0, and low ends at 1, the first 5.
  while (low < high) {
    const std::uint64_t mid = low + (high - low) / 2;
    if (!read(mid, &e)) return 0;
    if (e.key < key)
      low = mid + 1;
    else
      high = mid;
  }
  // Step 2. It and the entries after it with the same key
  int n = 0;
  for (std::uint64_t i = low; i < entries_ && n < most; ++i) {
    // An absent key leaves low at a larger key or at the end, so nothing is copied. A failed read
    // here keeps the entries already copied, while one during the search returns 0.
    if (!read(i, &e) || e.key != key) break;
    out[n++] = e;
  }
  return n;
}

bool chooseBookMove(const BookFile& book, BookVariety variety, std::uint64_t random,
                    const MoveRecord* list, int count, BookChoice* choice) {
  BookEntry entries[kMaxBookEntries];
  const int n = book.find(polyglotKey(), entries, kMaxBookEntries);
  int index[kMaxBookEntries];
  std::uint64_t sum = 0;
  int legal = 0;
  for (int i = 0; i < n; ++i) {
    index[i] = polyglotMoveIndex(entries[i].move, list, count);
    if (index[i] < 0) continue;
    ++legal;
    sum += entries[i].weight;
  }
  // Covers no entries, no legal ones and only zero weights. Past this point the modulo and the
  // percentage have a nonzero divisor, and both ways of choosing are sure to find an entry.
  if (sum == 0) return false;

  int pick = -1;
  if (variety == BookVariety::kBest) {
    for (int i = 0; i < n; ++i)
      if (index[i] >= 0 && (pick < 0 || entries[i].weight > entries[pick].weight)) pick = i;
  } else {
    // Walks the legal weights until r falls inside one. With weights 3, 0, 1 and random 7, r
    // starts at 3, drops to 0 after the first entry, passes the zero weight because 0 < 0 fails,
    // and picks the third.
    std::uint64_t r = random % sum;
    for (int i = 0; i < n && pick < 0; ++i) {
      if (index[i] < 0) continue;
      if (r < entries[i].weight)
        pick = i;
      else
        r -= entries[i].weight;
    }
  }
  choice->index = index[pick];
  choice->percent = bookPercent(entries[pick].weight, sum);
  choice->entries = legal;
  return true;
}

}  // namespace sach
