// An opening book in the Polyglot format: the file is searched where it lies, entry by
// entry, never read into memory, so a book of any size costs a few reads per probe.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/makemove.h"

namespace sach {

// Debian's gnuchess-book; the default book file when it is there.
inline constexpr char kDefaultBookFile[] = "/usr/share/games/gnuchess/book.bin";

// One 16-byte entry as the file holds it, big-endian: key, move, weight, learn.
constexpr int kBookEntrySize = 16;
struct BookEntry {
  std::uint64_t key;
  std::uint16_t move;
  std::uint16_t weight;
  std::uint32_t learn;
};

// The most entries one position can have that a probe reads (more than any position has
// legal moves; the rest are ignored).
constexpr int kMaxBookEntries = 256;

// The move number up to which an engine plays from its book by default, and the most.
constexpr int kDefaultBookMoves = 20;
constexpr int kMaxBookMoves = 200;

class BookFile {
 public:
  BookFile() = default;
  ~BookFile();
  BookFile(const BookFile&) = delete;
  BookFile& operator=(const BookFile&) = delete;

  // Opens a book: a readable regular file of whole entries sorted by key, which is read
  // through once to check the order. False with one line in err (in refusalLanguage)
  // naming the file and the fault; the book open before stays open then.
  bool open(const char* path, char* err, std::size_t errSize);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  std::uint64_t entries() const { return entries_; }

  // The entries of `key` in file order, at most `most` of them, into out; returns how many.
  // A read error reads as no entry.
  int find(std::uint64_t key, BookEntry* out, int most) const;

 private:
  bool read(std::uint64_t index, BookEntry* e) const;

  int fd_ = -1;
  std::uint64_t entries_ = 0;
  std::string path_;
};

// How a book move is chosen: the entry of the highest weight (the first of equals), or a
// pick weighted by the weights.
enum class BookVariety { kBest, kWeighted };

struct BookChoice {
  int index = -1;   // in the list of legal moves
  int percent = 0;  // the move's share of the position's weights (bookPercent)
  int entries = 0;  // the position's legal book moves
};

// A weight's share of `sum` in per cent as Polyglot prints it: the quotient in double
// precision times 100, rounded to the nearest, a half to the even neighbour (so 0.575 of
// the sum, 57.4999... times 100 in binary, is 57, and 62.5 is 62).
inline int bookPercent(std::uint64_t weight, std::uint64_t sum) {
  return static_cast<int>(
      std::nearbyint(static_cast<double>(weight) / static_cast<double>(sum) * 100.0));
}

// The book's move for the game position among its `count` legal moves in list, entries
// of weight 0 never chosen; `random` is a number of the caller's generator (used by
// kWeighted). False when the book has no move for it.
bool chooseBookMove(const BookFile& book, BookVariety variety, std::uint64_t random,
                    const MoveRecord* list, int count, BookChoice* choice);

}  // namespace sach
