// The game position and start-up: the start position's tables, reading the position
// file, refusing files the game cannot hold, and extreme positions that are accepted.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/setup.h"
#include "testutil.h"

namespace sach {
namespace {

using test::loadFen;
using test::positionOk;
using test::sq;

// Drives the game's global state (gpos, depth, hash) through its ways of setting up a position: a
// reset, a file image in memory, a file on disk, start-up in a working directory, and a FEN
// string. Small builders turn eight rank strings into file images, which loadText hands to the
// reader. Because the state is shared, a test sets up its own position before it looks at the
// tables, and expectStartTables serves wherever the start position must result. The extreme
// positions go further: playTwoPlies makes and takes back moves two deep and demands the state it
// began with.
const char kStartFile[] =
    "ECDBADCE\nFFFFFFFF\n00000000\n00000000\n00000000\n00000000\n66666666\n53421435\n1\n5\n";

// The board of a file image: eight lines and the line break after each.
std::string board(const std::vector<std::string>& ranks, const char* eol = "\n") {
  // The break also follows the eighth line, so a caller's tail begins directly with the side
  // character. The eol parameter lets the same ranks be written with LF, CR LF or a lone CR.
  std::string s;
  for (const std::string& r : ranks) s += r + eol;
  return s;
}

// The first string is rank 8 and the last is rank 1, with files a to h from left to right: A
// stands on e8 and 1 on e1. Neither king is in check, so the board loads with either side to move,
// and a test can replace single lines to get the one property it wants.
const std::vector<std::string> kKingsOnly = {"0000A000", "00000000", "00000000", "00000000",
                                             "00000000", "00000000", "00000000", "00001000"};

// The name "position.txt" is only a label for messages; no file is opened. The buffer starts
// empty, so after a successful load err holds whatever the reader left there, not text from an
// earlier call.
LoadResult loadText(const std::string& text, std::string* err = nullptr) {
  char buf[256] = "";
  const LoadResult r = loadPositionText(text.data(), text.size(), "position.txt", buf, sizeof buf);
  if (err != nullptr) *err = buf;
  return r;
}

// Expects gpos and depth to be exactly as after a reset. It only reads, so the caller must have
// brought the position about first.
void expectStartTables() {
  struct SlotCase {
    int slot;
    const char* square;
  };
  // White's slots start at 0 and Black's at 48, with the same layout inside each half: king 0,
  // queens from 1, knights from 10, bishops from 20, rooks from 30, pawns from 40. The black
  // h-pawn is therefore 48 + 40 + 7 = 95.
  const SlotCase slots[] = {{0, "e1"},  {1, "d1"},  {10, "b1"}, {11, "g1"}, {20, "c1"},
                            {21, "f1"}, {30, "a1"}, {31, "h1"}, {40, "a2"}, {47, "h2"},
                            {48, "e8"}, {49, "d8"}, {58, "b8"}, {59, "g8"}, {68, "c8"},
                            {69, "f8"}, {78, "a8"}, {79, "h8"}, {88, "a7"}, {95, "h7"}};
  for (const SlotCase& c : slots) {
    EXPECT_EQ(gpos.gpiece[c.slot].row, test::rowOf(c.square)) << c.slot;
    EXPECT_EQ(gpos.gpiece[c.slot].col, test::colOf(c.square)) << c.slot;
    // The two tables must agree in both directions: gpiece leads from slot to square, and gb from
    // square back to slot.
    EXPECT_EQ(gpos.gb[sq(c.square)], c.slot) << c.square;
  }
  // Columns count from 2, since the border takes the first two, so pawn p of either side stands in
  // column 2 + p: the a-pawn in 2, the h-pawn in 9.
  for (int p = 0; p < 8; ++p) {
    EXPECT_EQ(gpos.gpiece[40 + p].col, 2 + p);
    EXPECT_EQ(gpos.gpiece[88 + p].col, 2 + p);
  }
  EXPECT_EQ(gpos.gpiece[2].row, 0);  // unused slots read (0, 0)
  EXPECT_EQ(gpos.gpiece[12].row, 0);
  EXPECT_EQ(gpos.gpiece[50].col, 0);
  const int counts[10] = {gpos.gwq, gpos.gwn, gpos.gwb, gpos.gwr, gpos.gwp,
                          gpos.gbq, gpos.gbn, gpos.gbb, gpos.gbr, gpos.gbp};
  const int expected[10] = {1, 2, 2, 2, 8, 1, 2, 2, 2, 8};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(counts[i], expected[i]) << i;
  // Pawns per file: indices 1 to 8 are White's files a to h, and 11 to 18 are Black's. The
  // remaining indices, 0, 9, 10 and 19, belong to no file and must stay 0.
  for (int i = 0; i < 20; ++i) {
    const bool file = (i >= 1 && i <= 8) || (i >= 11 && i <= 18);
    EXPECT_EQ(gpos.cols[i], file ? 1 : 0) << i;
  }
  // A square code is row * 12 + column with both counted from 2, so a1 is 2 * 12 + 2 = 26, and
  // slot 30 is the rook standing there.
  EXPECT_EQ(gpos.gb[26], 30);
  // gb gives -1 for an empty square and for a border cell alike; the border mark itself is checked
  // in ga.
  EXPECT_EQ(gpos.gb[sq("e4")], -1);
  EXPECT_EQ(gpos.gb[0], -1);  // border
  EXPECT_EQ(gpos.ga[0], kBorder);
  EXPECT_EQ(gpos.gonmove, 0);
  EXPECT_EQ(gpos.genp, 0);
  EXPECT_EQ(gpos.pgt, 0);
  EXPECT_EQ(depth, 5);
}

// ---------------------------------------------------------------------------------------
// Start position

TEST(StartPosition, ResetGame) {
  resetGame();
  expectStartTables();
  initKeysSeeded(1);
  EXPECT_TRUE(positionOk());
}

// Shows that the text form and resetGame lead to the same tables, so expectStartTables can judge
// both.
TEST(StartPosition, FileOfTheStartPosition) {
  ASSERT_EQ(loadText(kStartFile), LoadResult::kLoaded);
  expectStartTables();
}

// Start-up in a working directory without "position.txt", and with one.
class InitPosTest : public ::testing::Test {
 protected:
  // The working directory belongs to the whole process, so the old one is kept for TearDown. The
  // process id in the name keeps test processes running at the same time apart, and the remove
  // clears a position.txt left behind by an earlier run that had the same id.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("sach-initpos-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::remove(dir_ / "position.txt");
    std::filesystem::current_path(dir_);
  }
  // Leaves the directory before deleting it, so the process is never left with a working directory
  // that no longer exists.
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Opening the stream truncates, so a second call replaces the file rather than adding to it.
  // Binary mode keeps CR and LF bytes as given, and the stream is flushed and closed when the
  // function returns.
  void write(const std::string& text) {
    std::ofstream f(dir_ / "position.txt", std::ios::binary);
    f << text;
  }
  std::filesystem::path old_, dir_;
};

// A different position and depth 9 are put in place first, so that values merely left over from
// before cannot pass for the start position.
TEST_F(InitPosTest, NoFileGivesTheStartPosition) {
  setFen("8/8/8/3k4/8/8/8/3K4 b - -", nullptr, 0);  // something else first
  depth = 9;
  EXPECT_EQ(initPos(), 0);
  expectStartTables();
  EXPECT_TRUE(positionOk());
  // Start-up must leave the hash table without a usable entry: depth -1 marks an empty one. The
  // entry of the current position nevertheless has count 1, as the start position has already
  // occurred once.
  int valid = 0;
  for (int i = 0; i < kHashEntries; ++i) valid += entryDepth(hash[i]) != -1;
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(hash[entryIndex()].count, 1);
}

// Side character 0 means Black to move, which gpos.gonmove holds as 1. The king on e1 gives row 2,
// column 6. Side, depth and the missing pawns all differ from the defaults, so a reader that fell
// back to the start position would fail here.
TEST_F(InitPosTest, ReadsTheFile) {
  write(board(kKingsOnly) + "0\n7\n");
  EXPECT_EQ(initPos(), 0);
  EXPECT_EQ(gpos.gonmove, 1);
  EXPECT_EQ(depth, 7);
  EXPECT_EQ(gpos.gpiece[0].row, 2);
  EXPECT_EQ(gpos.gpiece[0].col, 6);
  EXPECT_TRUE(positionOk());
}

TEST_F(InitPosTest, RefusedFileEndsStartUpWithOneLine) {
  write(board(kKingsOnly) + "1\n5\n");
  std::string broken = board(kKingsOnly);
  broken[3] = 'x';
  write(broken + "1\n5\n");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int r = initPos();
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 1);
  // The two streams are joined before comparing, so the message must appear once in one of them
  // while the other stays silent.
  EXPECT_EQ(out + err, "position.txt: riadok 1, stlpec 4: neznamy znak 'x' na sachovnici\n");
}

// The program itself: the refusal is all it prints, and the exit status is 1.
TEST_F(InitPosTest, ProgramExitsWithStatus1) {
  std::string broken = board(kKingsOnly);
  broken[3] = 'x';
  write(broken + "1\n5\n");
  const std::string out = (dir_ / "out.txt").string();
  // The child inherits the working directory set in SetUp and so finds the broken position.txt.
  // Its input is empty, so it cannot wait for a command. The order of redirections matters: stdout
  // goes to the file first, and 2>&1 then sends stderr to the same place.
  const std::string cmd = std::string(SACH_BINARY) + " </dev/null >" + out + " 2>&1";
  const int raw = std::system(cmd.c_str());
  // system returns a wait status, not the exit code, and WEXITSTATUS has a meaning only once
  // WIFEXITED holds.
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  std::ifstream f(out);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "position.txt: riadok 1, stlpec 4: neznamy znak 'x' na sachovnici\n");
}

// ---------------------------------------------------------------------------------------
// What a file may say

TEST(PositionFile, SideCharacter) {
  struct Case {
    const char* tail;
    int side;
  };
  // Exactly one character after the board decides: 1 is White, and the others tried here give
  // Black. In the fifth tail that character is the line break itself, and the 5 further on is
  // still read as the depth. The last two tails show that the file may end right after the side.
  for (const Case& c : {Case{"1\n5\n", 0}, Case{"0\n5\n", 1}, Case{"2\n5\n", 1}, Case{"w\n5\n", 1},
                        Case{"\n\n5\n", 1}, Case{"1", 0}, Case{"0", 1}}) {
    ASSERT_EQ(loadText(board(kKingsOnly) + c.tail), LoadResult::kLoaded) << c.tail;
    EXPECT_EQ(gpos.gonmove, c.side) << c.tail;
  }
}

TEST(PositionFile, DepthAsAnIntegerReads) {
  struct Case {
    const char* tail;
    int depth;
  };
  // The depth follows C's rules for integer literals: blanks and line breaks are skipped, 010 is
  // octal 8, 0x1A is 26, and reading stops at the first unsuitable character, so 09 gives 0 and
  // 12abc gives 12. Where no number can be read the depth is 5. The abc case comes right after one
  // that set 4, so its 5 is the restored default and not a leftover.
  const Case cases[] = {
      {"1\n5\n", 5},     {"1\n", 5},      {"1", 5},           {"1\n 3\n", 3},     {"1\n010\n", 8},
      {"1\n0x1A\n", 26}, {"1\n0X10", 16}, {"1\n\n\n  7", 7},  {"1\n-2\n", -2},    {"1\n+4\n", 4},
      {"1\nabc\n", 5},   {"1\n09\n", 0},  {"1\n12abc\n", 12}, {"1\n\t 6 9\n", 6}, {"1\n0\n", 0},
      {"1\r\n4\r\n", 4}, {"1\n-\n", 5},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(loadText(board(kKingsOnly) + c.tail), LoadResult::kLoaded) << c.tail;
    EXPECT_EQ(depth, c.depth) << c.tail;
  }
}

TEST(PositionFile, QueensTakeSlotsBySquareCode) {
  // Queens on a4 and c1: the scan by square code meets c1 first.
  std::vector<std::string> ranks = kKingsOnly;
  // Index 4 is the fifth line, rank 4, so this queen is on a4, with code 5 * 12 + 2 = 62. The one
  // on c1 has 2 * 12 + 4 = 28. The smaller code gets the first queen slot, 1, although the a4 line
  // comes earlier in the file.
  ranks[4] = "20000000";
  ranks[7] = "00201000";
  // The a4 queen attacks e8 along b5, c6 and d7, so the side must be 0: with White to move the
  // file would be refused.
  ASSERT_EQ(loadText(board(ranks) + "0\n5\n"), LoadResult::kLoaded);  // Black is in check
  EXPECT_EQ(gpos.gb[28], 1);
  EXPECT_EQ(gpos.gb[62], 2);
  EXPECT_EQ(gpos.gwq, 2);
}

TEST(PositionFile, PawnsPerFile) {
  std::vector<std::string> ranks = kKingsOnly;
  // Puts a white pawn on the e-file and a black one on the h-file, twice over. White's e-file is
  // index 5 and Black's h-file is 10 + 8 = 18.
  ranks[3] = "0000600F";
  ranks[5] = "0000600F";
  ASSERT_EQ(loadText(board(ranks) + "1\n5\n"), LoadResult::kLoaded);
  EXPECT_EQ(gpos.cols[5], 2);
  EXPECT_EQ(gpos.cols[18], 2);
  EXPECT_EQ(gpos.gwp, 2);
  EXPECT_EQ(gpos.gbp, 2);
}

TEST(PositionFile, CrLfIsOneLineBreak) {
  const std::string unix = board(kKingsOnly) + "0\n3\n";
  const std::string dos = board(kKingsOnly, "\r\n") + "0\r\n3\r\n";
  ASSERT_EQ(loadText(unix), LoadResult::kLoaded);
  const test::Snapshot a = test::Snapshot::take();
  ASSERT_EQ(loadText(dos), LoadResult::kLoaded);
  EXPECT_EQ(depth, 3);
  EXPECT_EQ(gpos.gonmove, 1);
  // A stray CR taken for a square or for the side character would change the position, so the
  // whole snapshots are compared and not just a few fields.
  EXPECT_TRUE(test::sameSnapshot(a, test::Snapshot::take()));
  std::string mixed = board(kKingsOnly);
  // Offset 8 is just behind the eight characters of the first line, so that line alone ends in CR
  // LF while the others keep LF. Both styles may occur in one file.
  mixed.insert(8, "\r");
  ASSERT_EQ(loadText(mixed + "1\r\n"), LoadResult::kLoaded);
}

// The result differs from a refusal: the error buffer is left alone, while the start position is
// set up all the same. The other position loaded beforehand makes that reset visible.
TEST(PositionFile, MissingFile) {
  char err[64] = "untouched";
  setFen("8/8/8/3k4/8/8/8/3K4 b - -", nullptr, 0);
  EXPECT_EQ(loadPositionFile("/nonexistent/position.txt", err, sizeof err), LoadResult::kMissing);
  EXPECT_STREQ(err, "untouched");  // a missing file is no refusal: nothing to report
  expectStartTables();
}

// ---------------------------------------------------------------------------------------
// Files the game cannot hold: the one table of refusals, each with its message. The real
// program's handling of them (status, output), and the depth it refuses, are hostile_test's.

struct BrokenCase {
  // A label for failure output, the complete file image, and the exact message expected without a
  // line break. The image is a std::string since it may hold any byte.
  const char* what;
  std::string text;
  const char* message;
};

// The kings-only board with some lines (1 = rank 8) replaced, then `tail`.
std::string withRanks(std::vector<std::pair<int, const char*>> lines,
                      const std::string& tail = "1\n5\n") {
  std::vector<std::string> ranks = kKingsOnly;
  for (const auto& [line, rank] : lines) ranks[line - 1] = rank;
  return board(ranks) + tail;
}

std::string withRank(int line, const char* rank, const std::string& tail = "1\n5\n") {
  return withRanks({{line, rank}}, tail);
}

std::vector<BrokenCase> brokenCases() {
  const std::string kings = board(kKingsOnly);
  std::vector<BrokenCase> c = {
      {"lower-case letter", withRank(2, "0000p000"),
       "position.txt: riadok 2, stlpec 5: neznamy znak 'p' na sachovnici"},
      {"letter past F", withRank(8, "0000100G"),
       "position.txt: riadok 8, stlpec 8: neznamy znak 'G' na sachovnici"},
      {"digit past 6", withRank(3, "70000000"),
       "position.txt: riadok 3, stlpec 1: neznamy znak '7' na sachovnici"},
      {"asterisk that would decode to a black pawn", withRank(4, "000*0000"),
       "position.txt: riadok 4, stlpec 4: neznamy znak '*' na sachovnici"},
      {"blank on the board", withRank(4, "000 0000"),
       "position.txt: riadok 4, stlpec 4: neznamy znak (bajt 32) na sachovnici"},
      {"tab on the board", withRank(5, "\t0000000"),
       "position.txt: riadok 5, stlpec 1: neznamy znak (bajt 9) na sachovnici"},
      {"byte above 127", withRank(6, "0000000\xC3"),
       "position.txt: riadok 6, stlpec 8: neznamy znak (bajt 195) na sachovnici"},
      {"short line", withRank(2, "0000000"),
       "position.txt: riadok 2: riadok sachovnice ma len 7 znakov z 8"},
      {"empty line", withRank(3, ""),
       "position.txt: riadok 3: riadok sachovnice ma len 0 znakov z 8"},
      {"short line with CR LF", board({"0000A000", "000000"}, "\r\n") + board(kKingsOnly),
       "position.txt: riadok 2: riadok sachovnice ma len 6 znakov z 8"},
      {"long line", withRank(4, "000000000"),
       "position.txt: riadok 4: riadok sachovnice ma mat 8 znakov a potom koniec riadku"},
      {"lone CR as line break", board({"0000A000"}, "\r") + board(kKingsOnly),
       "position.txt: riadok 1: riadok sachovnice ma mat 8 znakov a potom koniec riadku"},
      {"empty file", "", "position.txt: riadok 1: subor konci pred koncom sachovnice"},
      {"file ends inside the board", kings.substr(0, 30),
       "position.txt: riadok 4: subor konci pred koncom sachovnice"},
      {"file ends before the side", kings,
       "position.txt: riadok 9: subor konci pred znakom strany na tahu"},
      {"file ends before the side, CR LF", board(kKingsOnly, "\r\n"),
       "position.txt: riadok 9: subor konci pred znakom strany na tahu"},
      {"no white king", withRank(8, "00000000"),
       "position.txt: biely musi mat prave jedneho krala, ma 0"},
      {"two white kings", withRank(4, "00010000"),
       "position.txt: biely musi mat prave jedneho krala, ma 2"},
      {"no black king", withRank(1, "00000000"),
       "position.txt: cierny musi mat prave jedneho krala, ma 0"},
      {"two black kings", withRank(5, "A0000000"),
       "position.txt: cierny musi mat prave jedneho krala, ma 2"},
      {"black not to move in check", withRank(8, "00005001"),
       "position.txt: cierny nie je na tahu, a predsa je v sachu"},
      {"white not to move in check", withRank(2, "0000E000", "0\n5\n"),
       "position.txt: biely nie je na tahu, a predsa je v sachu"},
      {"black in check by a knight, white to move", withRank(3, "00030000"),
       "position.txt: cierny nie je na tahu, a predsa je v sachu"},
      {"kings side by side", withRanks({{2, "00001000"}, {8, "00000000"}}),
       "position.txt: cierny nie je na tahu, a predsa je v sachu"},
      {"white pawn on rank 8", withRank(1, "6000A000"),
       "position.txt: riadok 1, stlpec 1: pesiak nemoze stat na prvom ani poslednom rade"},
      {"white pawn on rank 1", withRank(8, "00001006"),
       "position.txt: riadok 8, stlpec 8: pesiak nemoze stat na prvom ani poslednom rade"},
      {"black pawn on rank 1", withRank(8, "0F001000"),
       "position.txt: riadok 8, stlpec 2: pesiak nemoze stat na prvom ani poslednom rade"},
      {"black pawn on rank 8", withRank(1, "0000A0F0"),
       "position.txt: riadok 1, stlpec 7: pesiak nemoze stat na prvom ani poslednom rade"},
      {"nine white pawns", withRanks({{6, "60000000"}, {7, "66666666"}}),
       "position.txt: biely ma 9 pesiakov, najviac moze mat 8"},
      {"ten queens", withRanks({{4, "22222222"}, {5, "22000000"}}),
       "position.txt: biely ma prilis vela figur: premenenych 9, chybajucich pesiakov 8"},
      {"three knights and eight pawns", withRanks({{4, "33300000"}, {7, "66666666"}}),
       "position.txt: biely ma prilis vela figur: premenenych 1, chybajucich pesiakov 0"},
      {"eleven black rooks", withRanks({{4, "EEEEEEEE"}, {5, "EEE00000"}}),
       "position.txt: cierny ma prilis vela figur: premenenych 9, chybajucich pesiakov 8"},
      {"three bishops, two queens and seven pawns", withRanks({{4, "DDDBB000"}, {6, "FFFFFFF0"}}),
       "position.txt: cierny ma prilis vela figur: premenenych 2, chybajucich pesiakov 1"},
  };
  return c;
}

TEST(BrokenFile, RefusedWithItsMessage) {
  for (const BrokenCase& c : brokenCases()) {
    std::string err;
    EXPECT_EQ(loadText(c.text, &err), LoadResult::kRefused) << c.what;
    EXPECT_EQ(err, c.message) << c.what;
    // A refused file leaves the start position.
    EXPECT_EQ(gpos.gpiece[0].row, 2) << c.what;
    // The pawn count is the telling one: the king on row 2 would also fit a kings-only board, but
    // eight white pawns show that the start position was restored.
    EXPECT_EQ(gpos.gwp, 8) << c.what;
  }
}

// The same through a real file: the message names the path given.
TEST(BrokenFile, FileNamesItsPath) {
  const std::string path =
      ::testing::TempDir() + "broken-position-" + std::to_string(::getpid()) + ".txt";
  {
    std::ofstream f(path, std::ios::binary);
    f << withRank(2, "0000000");
  }
  char err[256] = "";
  EXPECT_EQ(loadPositionFile(path.c_str(), err, sizeof err), LoadResult::kRefused);
  EXPECT_EQ(std::string(err), path + ": riadok 2: riadok sachovnice ma len 7 znakov z 8");
  std::remove(path.c_str());
}

// ---------------------------------------------------------------------------------------
// Extreme but accepted positions

// Material a real game can reach: promotions only as far as pawns are missing.
const char* const kExtremeFens[] = {
    "QQQQQQQQ/8/8/8/8/8/2k5/Q3K3 b - -",      // nine queens
    "k7/8/8/8/8/8/NNNNNNNN/NNRBBRQK w - -",   // ten knights
    "k7/8/8/8/8/8/BBBBBBBB/BBRNNRQK b - -",   // ten bishops
    "k7/8/8/8/8/8/RRRRRRRR/RRNBBNQK b - -",   // ten rooks
    "8/PPPPPPPP/k7/8/8/K7/pppppppp/8 w - -",  // eight pawns each on the 7th
    "8/PPPPPPPP/k7/8/8/K7/pppppppp/8 b - -",
    "4k3/4P3/4P3/4P3/4P3/4P3/4P3/K7 w - -",  // six pawns on one file
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -",
    "qqqqqqqq/q1k5/8/8/8/8/PPPPPPPP/K7 b - -",  // nine queens against eight pawns
    "1n1n1n2/PPPPPPPP/7k/8/8/8/8/KQ6 w - -",    // promotions with captures
};

// Makes and takes back every move and every reply of the position set up, with all
// invariants checked; `most` records the longest move list met.
::testing::AssertionResult playTwoPlies(const std::string& fen, int* most) {
  // The first-ply list is separate from perftLists[1], which is refilled for each move; sharing
  // one buffer would overwrite the moves still to be tried. Being static, it is also shared
  // between calls, so the function must not be nested.
  static MoveRecord list[kMoveListSize];
  const test::Snapshot before = test::Snapshot::take();
  const int n = generateMoves(list, GenMode::kAll);
  *most = std::max(*most, n);
  for (int i = 0; i < n; ++i) {
    forwardMove(list[i]);
    // An early return leaves the moves made on the board, so the caller has to set up a position
    // again before going on.
    if (!positionOk()) return positionOk() << " after " << test::uci(list[i]) << " in " << fen;
    const int replies = slowGameMoves(test::perftLists[1]);
    *most = std::max(*most, replies);
    for (int j = 0; j < replies; ++j) {
      forwardMove(test::perftLists[1][j]);
      if (!positionOk()) return positionOk() << " after a reply in " << fen;
      // The check test of the game position against the generator's own.
      const Slot& king = gpos.gpiece[gpos.gonmove * kBlackSlots];
      if (gameInCheck() !=
          (jeSach(gpos.ga, gpos.gonmove, king.row, king.col, gpos.gwn, gpos.gbn) != 0))
        return ::testing::AssertionFailure()
               << "gameInCheck disagrees with jeSach in " << test::fenOf() << ", from " << fen;
      // Moves come back in reverse order: the reply first, then, after the inner loop, the move it
      // answered.
      backwardMove();
    }
    backwardMove();
  }
  // Every make has been matched by a take-back, so any difference from the first snapshot is
  // something backwardMove failed to restore.
  return test::sameSnapshot(before, test::Snapshot::take()) << " in " << fen;
}

TEST(ExtremePosition, AcceptedAndPlayable) {
  // Carries the longest list over all the positions, so one comparison at the end covers both
  // plies of each.
  int most = 0;
  for (const char* fen : kExtremeFens) {
    ASSERT_TRUE(loadFen(fen));
    ASSERT_TRUE(positionOk()) << fen;
    EXPECT_TRUE(playTwoPlies(fen, &most));
  }
  EXPECT_LE(most, kMoveListSize);
}

// Random boards of the largest material the reader lets through: whatever it accepts
// generates, tests for check and makes and takes back moves within every table.
TEST(ExtremePosition, RandomMaximalMaterial) {
  // In the sets below, promoted pieces never exceed the missing pawns: nine queens are 8 extra
  // with 8 pawns gone, and the last mix has 2 + 2 + 1 = 5 extra with 6 gone. No side has more than
  // 16 men.
  test::Rng rng(2024);
  // White's material by kind (K, Q, N, B, R, P), mixes a game can reach.
  const int kSets[][6] = {{1, 9, 2, 2, 2, 0},  {1, 1, 10, 2, 2, 0}, {1, 1, 2, 10, 2, 0},
                          {1, 1, 2, 2, 10, 0}, {1, 1, 2, 2, 2, 8},  {1, 5, 2, 2, 2, 4},
                          {1, 3, 4, 2, 3, 2}};
  const char kWhite[] = "KQNBRP", kBlack[] = "kqnbrp";
  int accepted = 0, most = 0;
  for (int trial = 0; trial < 400; ++trial) {
    char squares[64];
    std::memset(squares, 0, sizeof squares);
    const int* w = kSets[rng.below(7)];
    const int* b = kSets[rng.below(7)];
    for (int side = 0; side < 2; ++side) {
      const int* set = side == 0 ? w : b;
      for (int kind = 0; kind < 6; ++kind) {
        for (int n = 0; n < set[kind]; ++n) {
          int s;
          // Draws again until the square is free. At most 32 men share the board, and pawns can
          // reach 48 squares, so a free one is always left.
          do {
            s = rng.below(64);
            // Pawns stay off the back ranks; half of them crowd the 7th (2nd) rank.
            if (kind == 5) {
              const int rank = rng.below(2) == 0 ? (side == 0 ? 6 : 1) : 1 + rng.below(6);
              // Changes the rank and keeps the drawn file. With s = 13 (f2) and rank 6 the result
              // is 6 * 8 + 5 = 53, which is f7. Ranks count from 0 here, so 1 to 6 keep pawns off
              // both back ranks.
              s = rank * 8 + s % 8;
            }
          } while (squares[s] != 0);
          squares[s] = side == 0 ? kWhite[kind] : kBlack[kind];
        }
      }
    }
    std::string fen;
    // FEN runs from rank 8 down. A run of empty squares is written only when a man or the end of
    // the rank closes it: a king on a and a queen on d give K2q4.
    for (int rank = 7; rank >= 0; --rank) {
      int empty = 0;
      for (int file = 0; file < 8; ++file) {
        const char c = squares[rank * 8 + file];
        if (c == 0) {
          ++empty;
          continue;
        }
        if (empty > 0) fen += static_cast<char>('0' + empty);
        empty = 0;
        fen += c;
      }
      if (empty > 0) fen += static_cast<char>('0' + empty);
      if (rank > 0) fen += '/';
    }
    fen += rng.below(2) == 0 ? " w - -" : " b - -";
    char err[256];
    if (!setFen(fen.c_str(), err, sizeof err)) continue;  // the side not to move in check
    ++accepted;
    ASSERT_TRUE(positionOk()) << fen;
    ASSERT_TRUE(playTwoPlies(fen, &most));
  }
  // Refused boards are skipped, so without this bound the test could pass having played almost
  // nothing.
  EXPECT_GT(accepted, 50);
  EXPECT_LE(most, kMoveListSize);
}

// ---------------------------------------------------------------------------------------
// FEN set-up of the tools and tests

TEST(Fen, RoundTrip) {
  for (const char* fen :
       {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
        "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", "1k6/8/8/5pP1/4K1P1/8/8/8 w - f6 0 1",
        "8/PPPk4/8/8/8/8/4Kppp/8 w - - 0 1"}) {
    ASSERT_TRUE(loadFen(fen));
    EXPECT_EQ(test::fenOf(), fen);
    EXPECT_TRUE(positionOk()) << fen;
  }
  ASSERT_TRUE(loadFen("8/8/1k6/2b5/2pP4/8/5K2/8 b - d3"));
  // genp holds the square of the pawn that advanced, not the square it passed over: d3 in the FEN
  // becomes d4, and f6 becomes f5.
  EXPECT_EQ(gpos.genp, sq("d4"));
  ASSERT_TRUE(loadFen("1k6/8/8/5pP1/4K1P1/8/8/8 w - f6 3 40"));
  EXPECT_EQ(gpos.genp, sq("f5"));
  // The counters 3 and 40 are accepted but reach neither depth nor pgt, which keep their start
  // values.
  EXPECT_EQ(depth, 5);
  EXPECT_EQ(gpos.pgt, 0);
  // Castling rights are read and dropped: the game never castles.
  for (const char* rights : {"KQkq", "Kq", "k"}) {
    ASSERT_TRUE(loadFen(std::string("r3k2r/8/8/8/8/8/8/R3K2R w ") + rights + " - 0 1"));
    EXPECT_EQ(test::fenOf(), "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
  }
}

TEST(Fen, RefusedWithAMessage) {
  constexpr char kEp[] =
      "chybny FEN: pole en passant nezodpoveda pesiakovi, ktory prave postupil o dve";
  constexpr char kCastling[] = "chybny FEN: pole rosady musi byt - alebo z pismen KQkq";
  constexpr char kSide[] = "chybny FEN: strana na tahu musi byt w alebo b";
  const struct {
    const char* fen;
    const char* message;
  } bad[] = {
      {"", "chybny FEN: rad ma menej ako 8 poli"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", kSide},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq -", kCastling},  // letter x
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KK -", kCastling},    // a right twice
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - e3", kEp},          // no pawn passed e3
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w - e3", kEp},        // the wrong side moved
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - e6", kEp},        // wrong rank
      {"rnbqkbnr/pppppppp/8/8/4P3/4N3/PPPP1PPP/RNBQKB1R b - e3", kEp},      // e3 is occupied
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPPNPPP/RNBQKB1R b - e3", kEp},        // e2 is occupied
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - x 1",
       "chybny FEN: pocitadlo tahov nie je cislo"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1 extra",
       "chybny FEN: nadbytocny text za poctom tahov"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w - -", "chybny FEN: rad ma menej ako 8 poli"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w - -", "chybny FEN: rad ma viac ako 8 poli"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w - -",
       "chybny FEN: rozostavenie ma viac ako 8 radov"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W - -", kSide},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1x w - -",
       "chybny FEN: neznamy znak v rozostaveni"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPPPPPP/RNBQKBNR b - -",
       "FEN: biely ma 9 pesiakov, najviac moze mat 8"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQQBNR w - -",
       "FEN: biely musi mat prave jedneho krala, ma 0"},
      {"4k3/8/8/8/8/8/8/4R2K w - -", "FEN: cierny nie je na tahu, a predsa je v sachu"},
  };
  for (const auto& c : bad) {
    char err[256] = "";
    EXPECT_FALSE(setFen(c.fen, err, sizeof err)) << c.fen;
    EXPECT_STREQ(err, c.message) << c.fen;
    // A refused FEN leaves the start position, keys and all.
    EXPECT_EQ(test::fenOf(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1") << c.fen;
    EXPECT_TRUE(positionOk()) << c.fen;
  }
}

}  // namespace
}  // namespace sach
