// The Polyglot opening book: the format's key of a position, the move code, and the book
// file's probe, refusals and choice of a move, on small books written by the tests.

#include "engine/book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/language.h"
#include "board/polyglot.h"
#include "testutil.h"

namespace sach {
namespace {

using test::loadFen;
using test::play;
using test::Scratch;
using test::StandardChess;

// The keys the format's description publishes for the start and the positions after a
// few moves, which exercise every group of words: castling rights lost, an en-passant
// file counted only with a pawn beside it, the side to move.
TEST(PolyglotKey, PublishedKeys) {
  StandardChess standard;
  struct Case {
    std::vector<const char*> moves;
    std::uint64_t key;
  };
  const Case cases[] = {
      {{}, 0x463b96181691fc9cULL},
      {{"e2e4"}, 0x823c9b50fd114196ULL},
      {{"e2e4", "d7d5"}, 0x0756b94461c50fb0ULL},
      {{"e2e4", "d7d5", "e4e5"}, 0x662fafb965db29d4ULL},
      {{"e2e4", "d7d5", "e4e5", "f7f5"}, 0x22a48b5a8e47ff78ULL},
      {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2"}, 0x652a607ca3f242c1ULL},
      {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"}, 0x00fdd303c946bdd9ULL},
      {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"}, 0x3c8123ea7b067637ULL},
      {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"}, 0x5c3f9b829b279560ULL},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(loadFen(kStandardStartFen));
    for (const char* m : c.moves) ASSERT_TRUE(play(m)) << m;
    EXPECT_EQ(polyglotKey(), c.key) << test::fenOf();
  }
  // The same position from its FEN: the en-passant field alone adds no word when no pawn
  // can take.
  ASSERT_TRUE(loadFen("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2"));
  EXPECT_EQ(polyglotKey(), 0x0756b94461c50fb0ULL);
}

// A move's code and the legal move it names: a castling is the king taking its own rook,
// a promotion carries its piece.
TEST(PolyglotKey, MoveCodes) {
  StandardChess standard;
  ASSERT_TRUE(loadFen("r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  static MoveRecord list[kMoveListSize];
  const int count = generateMoves(list, GenMode::kAll);
  const auto code = [](const char* from, const char* to, int promotion) {
    const auto index = [](const char* s) { return (s[1] - '1') * 8 + (s[0] - 'a'); };
    return static_cast<std::uint16_t>(index(to) | index(from) << 6 | promotion << 12);
  };
  struct Case {
    std::uint16_t code;
    const char* move;  // as sach writes it; nullptr for none
  };
  const Case cases[] = {
      {code("e1", "h1", 0), "e1g1"},  {code("e1", "a1", 0), "e1c1"},
      {code("b7", "b8", 4), "b7b8q"}, {code("b7", "a8", 1), "b7a8n"},
      {code("b7", "b8", 0), nullptr}, {code("e1", "g1", 0), nullptr},
      {code("b7", "b8", 7), nullptr}, {code("a1", "a8", 0), "a1a8"},
  };
  for (const Case& c : cases) {
    const int at = polyglotMoveIndex(c.code, list, count);
    if (c.move == nullptr) {
      EXPECT_EQ(at, -1) << c.code;
      continue;
    }
    ASSERT_GE(at, 0) << c.move;
    EXPECT_EQ(test::uci(list[at]), c.move);
    EXPECT_EQ(polyglotMoveCode(list[at]), c.code) << c.move;
  }
}

// A book file of the given entries, in the order given.
void writeBook(const std::string& path, const std::vector<BookEntry>& entries) {
  std::ofstream out(path, std::ios::binary);
  for (const BookEntry& e : entries) {
    unsigned char bytes[kBookEntrySize];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(e.key >> (56 - 8 * i));
    bytes[8] = static_cast<unsigned char>(e.move >> 8);
    bytes[9] = static_cast<unsigned char>(e.move);
    bytes[10] = static_cast<unsigned char>(e.weight >> 8);
    bytes[11] = static_cast<unsigned char>(e.weight);
    for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<unsigned char>(e.learn >> (24 - 8 * i));
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
}

constexpr std::uint64_t kStartKey = 0x463b96181691fc9cULL;
std::uint16_t code(int from, int to) { return static_cast<std::uint16_t>(to | from << 6); }

// The start position with three moves (one of weight 0) and one the position does not
// have, between entries of smaller and larger keys.
std::vector<BookEntry> startBook() {
  return {
      {1, code(1, 2), 5, 0},
      {kStartKey, code(12, 28), 30, 0},  // e2e4
      {kStartKey, code(11, 27), 10, 0},  // d2d4
      {kStartKey, code(6, 21), 0, 0},    // g1f3, never chosen
      {kStartKey, code(12, 36), 50, 0},  // e2e5: no move here
      {kStartKey + 1, code(11, 27), 99, 7},
      {~0ULL, code(0, 1), 1, 0},
  };
}

TEST(Book, ProbeAndChoice) {
  StandardChess standard;
  Scratch dir;
  writeBook(dir / "start.bin", startBook());
  BookFile book;
  char err[256];
  ASSERT_TRUE(book.open((dir / "start.bin").c_str(), err, sizeof err)) << err;
  EXPECT_EQ(book.entries(), 7u);

  BookEntry found[kMaxBookEntries];
  ASSERT_EQ(book.find(kStartKey, found, kMaxBookEntries), 4);
  EXPECT_EQ(found[0].weight, 30);
  EXPECT_EQ(found[3].move, code(12, 36));
  EXPECT_EQ(book.find(kStartKey + 1, found, kMaxBookEntries), 1);
  EXPECT_EQ(found[0].learn, 7u);
  EXPECT_EQ(book.find(~0ULL, found, kMaxBookEntries), 1);
  EXPECT_EQ(book.find(2, found, kMaxBookEntries), 0);
  EXPECT_EQ(book.find(kStartKey, found, 2), 2);

  ASSERT_TRUE(loadFen(kStandardStartFen));
  static MoveRecord list[kMoveListSize];
  const int count = generateMoves(list, GenMode::kAll);
  BookChoice c;
  ASSERT_TRUE(chooseBookMove(book, BookVariety::kBest, 0, list, count, &c));
  EXPECT_EQ(test::uci(list[c.index]), "e2e4");
  EXPECT_EQ(c.percent, 75);  // of the legal moves' weights, 40
  EXPECT_EQ(c.entries, 3);
  // A weighted pick: numbers 0-29 of every 40 pick e2e4, 30-39 d2d4.
  const std::pair<std::uint64_t, const char*> picks[] = {{0, "e2e4"},  {29, "e2e4"}, {30, "d2d4"},
                                                         {39, "d2d4"}, {40, "e2e4"}, {71, "d2d4"}};
  for (const auto& [random, move] : picks) {
    ASSERT_TRUE(chooseBookMove(book, BookVariety::kWeighted, random, list, count, &c));
    EXPECT_EQ(test::uci(list[c.index]), move) << random;
  }
  ASSERT_TRUE(play("e2e4"));
  const int replies = generateMoves(list, GenMode::kAll);
  EXPECT_FALSE(chooseBookMove(book, BookVariety::kBest, 0, list, replies, &c));
}

// The percentage as Polyglot prints it, halves and near-halves included.
TEST(Book, Percent) {
  EXPECT_EQ(bookPercent(39, 100), 39);
  EXPECT_EQ(bookPercent(5, 8), 62);    // 62.5, a half to the even neighbour
  EXPECT_EQ(bookPercent(3, 8), 38);    // 37.5
  EXPECT_EQ(bookPercent(23, 40), 57);  // 0.575 is 57.4999... in binary
  EXPECT_EQ(bookPercent(1, 1), 100);
  EXPECT_EQ(bookPercent(1, 300), 0);
}

// Every book that cannot be searched is refused with one line naming it and the fault,
// and a book open before stays open.
TEST(Book, Refusals) {
  Scratch dir;
  writeBook(dir / "good.bin", startBook());
  std::vector<BookEntry> unsorted = startBook();
  std::swap(unsorted[4], unsorted[5]);
  writeBook(dir / "unsorted.bin", unsorted);
  writeBook(dir / "empty.bin", {});
  {
    std::ofstream out(dir / "short.bin", std::ios::binary);
    out << std::string(40, 'x');
  }
  std::filesystem::create_directory(dir / "dir.bin");
  ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0600), 0);

  const Language before = refusalLanguage;
  refusalLanguage = Language::kEnglish;
  struct Case {
    std::string file;
    const char* reason;
  };
  const Case cases[] = {
      {"missing.bin", "No such file or directory"},
      {"unsorted.bin", "entry 5 is out of key order (the book is not sorted)"},
      {"empty.bin", "is empty"},
      {"short.bin", "its size of 40 bytes is no multiple of 16 (a truncated file?)"},
      {"dir.bin", "Is a directory"},
      {"fifo.bin", "not a regular file"},
  };
  BookFile book;
  char err[512];
  ASSERT_TRUE(book.open((dir / "good.bin").c_str(), err, sizeof err)) << err;
  for (const Case& c : cases) {
    const std::string path = dir / c.file;
    EXPECT_FALSE(book.open(path.c_str(), err, sizeof err)) << c.file;
    EXPECT_EQ(std::string(err), "opening book " + path + ": " + c.reason);
    EXPECT_EQ(book.path(), dir / "good.bin");
    EXPECT_EQ(book.entries(), 7u);
  }
  refusalLanguage = Language::kSlovak;
  EXPECT_FALSE(book.open((dir / "short.bin").c_str(), err, sizeof err));
  EXPECT_EQ(std::string(err), "kniha otvorenia " + (dir / "short.bin") +
                                  ": dlzka 40 bajtov nie je nasobkom 16 (orezany subor?)");
  refusalLanguage = before;
}

// The console's --book: the engine's move from the book while it has one, announced with
// its weight, then its own search; a book it cannot use is one Slovak line and status 1.
TEST(Book, ConsoleBook) {
  Scratch dir;
  writeBook(dir / "one.bin", {{kStartKey, code(12, 28), 1, 0}});
  std::vector<BookEntry> unsorted = startBook();
  std::swap(unsorted[0], unsorted[1]);
  writeBook(dir / "unsorted.bin", unsorted);
  const auto run = [&](const std::string& args, std::string* out, std::string* err) {
    std::ofstream(dir / "input") << "0\n0\n-4\n";
    const std::string cmd =
        "cd '" + dir.path().string() + "' && '" SACH_BINARY "' " + args + " <input >out 2>err";
    const int raw = std::system(cmd.c_str());
    *out = test::slurp(dir / "out");
    *err = test::slurp(dir / "err");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  std::string out, err;
  ASSERT_EQ(run("--standard --depth 1 --book one.bin", &out, &err), 0) << err;
  const std::size_t book = out.find("rozmyslam... z knihy otvoreni e2-e4 (vaha 100 %)\n");
  ASSERT_NE(book, std::string::npos) << out;
  // A book move has no evaluation and no line.
  EXPECT_NE(out.find("posledny tah: 1.e2-e4\nhlbka: 1 hash_index: ", book), std::string::npos);
  EXPECT_NE(out.find("hodnotenie: ?\n", book), std::string::npos);
  // Black's reply is the engine's own: no book line for it.
  EXPECT_EQ(out.find("z knihy", out.find("posledny tah: 1.e2-e4") + 1), std::string::npos);
  EXPECT_EQ(err, "");

  EXPECT_EQ(run("--standard --book unsorted.bin", &out, &err), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "sach: kniha otvorenia unsorted.bin: zaznam 1 nie je zoradeny podla kluca\n");
  EXPECT_EQ(run("--book missing.bin", &out, &err), 1);
  EXPECT_EQ(err, "sach: kniha otvorenia missing.bin: No such file or directory\n");
  EXPECT_EQ(run("--book ''", &out, &err), 2);
}

// Runs `program` in `dir` on the lines of `input`; its standard output.
std::string runProgram(const Scratch& dir, const char* program, const std::string& input) {
  std::ofstream(dir / "input") << input;
  const std::string cmd = "cd '" + dir.path().string() + "' && '" + program + "' <input >out 2>err";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return test::slurp(dir / "out");
}

// The book options of sach-uci: a book move announced before bestmove; the book only
// where it has the move and up to Book Depth; a refused file keeps the book open before.
TEST(Book, UciOwnBook) {
  Scratch dir;
  writeBook(dir / "two.bin", {{kStartKey, code(12, 28), 3, 0}, {kStartKey, code(11, 27), 1, 0}});
  std::vector<BookEntry> unsorted = startBook();
  std::swap(unsorted[0], unsorted[1]);
  writeBook(dir / "unsorted.bin", unsorted);
  const std::string out = runProgram(dir, SACH_UCI_BINARY,
                                     "setoption name BookFile value two.bin\n"
                                     "setoption name OwnBook value true\n"
                                     "setoption name Book Variety value best\n"
                                     "position startpos\n"
                                     "go depth 1\n"
                                     "position startpos moves e2e4\n"
                                     "go depth 1\n"
                                     "setoption name Book Depth value 0\n"
                                     "setoption name BookFile value unsorted.bin\n"
                                     "position fen " +
                                         std::string(kStandardStartFen) +
                                         "\n"
                                         "go depth 1\n"
                                         "setoption name Book Depth value 1\n"
                                         "position startpos moves g1f3 g8f6 f3g1 f6g8\n"
                                         "go depth 1\n"
                                         "setoption name OwnBook value false\n"
                                         "position startpos\n"
                                         "go depth 1\n"
                                         "quit\n");
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("info depth", 0) != 0) lines.push_back(line);
  const std::vector<std::string> expected = {
      "info string book move e2e4 (weight 75 %)",
      "bestmove e2e4",
      lines.size() > 2 ? lines[2] : "",  // the search's own reply, whatever it is
      "info string Book Depth takes a number from 1 to 200",
      "info string opening book unsorted.bin: entry 1 is out of key order (the book is not "
      "sorted); the book stays two.bin",
      "info string book move e2e4 (weight 75 %)",
      "bestmove e2e4",
      lines.size() > 7 ? lines[7] : "",  // move 3: past Book Depth
      lines.size() > 8 ? lines[8] : "",  // the book switched off
  };
  EXPECT_EQ(lines, expected) << out;
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i : {2u, 7u, 8u}) EXPECT_EQ(lines[i].rfind("bestmove ", 0), 0u) << lines[i];
}

}  // namespace
}  // namespace sach
