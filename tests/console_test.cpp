// The console: whole sessions of the built program compared byte for byte with recorded
// transcripts, and the pieces a transcript shows poorly (the answer conversion, the
// repetition counts of the hash table, the evaluation line, the history limit) run
// in-process.
#include "game/console.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "game/main.h"
#include "search/search.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace sach {
namespace {

const fs::path kFixtures = fs::path(SACH_SOURCE_DIR) / "tests" / "data" / "console";
const fs::path kExamples = fs::path(SACH_SOURCE_DIR) / "examples";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// A fresh directory for one run, removed again at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "sach-console-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The two key words on the depth line change with the seed; everything else is fixed.
// Only non-negative decimals are masked, so a negative key word still shows as a fault.
std::string maskKeys(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    const size_t stop = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(pos, stop - pos);
    if (line.rfind("hlbka: ", 0) == 0) {
      for (const char* label : {" hash_index: ", " hash_mark: "}) {
        const size_t at = line.find(label);
        if (at == std::string::npos) continue;
        const size_t from = at + std::strlen(label);
        size_t to = from;
        while (to < line.size() && line[to] >= '0' && line[to] <= '9') ++to;
        if (to > from) line = line.substr(0, from) + "#" + line.substr(to);
      }
    }
    out += line;
    pos = stop;
  }
  return out;
}

// Names the first line where two transcripts part, for a readable failure.
::testing::AssertionResult sameTranscript(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  const size_t lineStart = expected.rfind('\n', i == 0 ? 0 : i - 1);
  const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
  const int lineNo =
      1 + static_cast<int>(std::count(expected.begin(), expected.begin() + from, '\n'));
  auto lineAt = [from](const std::string& s) {
    if (from >= s.size()) return std::string("<end>");
    return s.substr(from, s.find('\n', from) - from);
  };
  return ::testing::AssertionFailure()
         << "transcripts part at line " << lineNo << " (byte " << i << ")\n  expected: \""
         << lineAt(expected) << "\"\n  actual:   \"" << lineAt(actual) << "\"\n"
         << "  sizes " << expected.size() << " and " << actual.size();
}

struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs the program in a fresh directory with `position` as "position.txt" (none when
// empty), `input` on standard input and `args` on its command line.
ProgramRun runProgram(const std::string& input, const std::string* position,
                      const std::string& args = "") {
  TempDir dir;
  ProgramRun run;
  if (dir.path().empty()) return run;
  if (position) writeFile(dir.path() / "position.txt", *position);
  writeFile(dir.path() / "input", input);
  const std::string cmd =
      "cd '" + dir.path().string() + "' && '" SACH_BINARY "' " + args + " <input >output 2>errors";
  const int rc = std::system(cmd.c_str());
  run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  run.out = readFile(dir.path() / "output");
  run.err = readFile(dir.path() / "errors");
  return run;
}

// ---------------------------------------------------------------------------------------
// Recorded sessions. Each case NAME has NAME.in (standard input) and NAME.out (the
// expected output, key words masked); NAME.pos becomes "position.txt" and NAME.err holds
// the expected error output when they exist.

struct SessionCase {
  const char* name;
  int status;
  const char* what;
};

const SessionCase kSessions[] = {
    {"first_screen", 0, "start position: board, status, key line, 20 moves, prompt"},
    {"short_game", 0,
     "captures, check, en passant, capture with check, notation twice, take-backs to the "
     "start, -1 refused there"},
    {"promotions", 0, "each promotion suffix, with and without check, taken back in turn"},
    {"black_starts", 0,
     "Black to move first, en passant with check (11 characters), notation past move 10"},
    {"mate_white_mated", 0, "fool's mate: MAT, 0-1, 0 and 1 refused, notation, take-back"},
    {"mate_black_mated", 0, "rook mate: MAT, 1-0, no engine offered, 0 and 1 refused"},
    {"stalemate", 0, "PAT, 0.5-0.5, 0 and 1 refused, take-back"},
    {"tokens", 0, "refused tokens, long tokens, numbers beyond int, a NUL byte, 007"},
    {"eof_at_prompt", 0, "no input at all: one screen, one prompt"},
    {"eof_after_token", 0, "a last answer without a line break is carried out"},
    {"eof_after_refused", 0, "a refused last answer ends the program without a new prompt"},
    {"engine_black_mates", 0, "engine at depth 2 via a lone '-': rozmyslam, -1520.00, line once"},
    {"engine_white_mates", 0, "engine at depth 2: +1520.00 and the line once"},
    {"engine_game", 0,
     "engine plays both sides of a middle game at depth 5, notation, take-backs, again"},
    {"check_at_start", 0, "Black to move in check at the start: SACH, depth 20 accepted"},
    {"bad_position", 1, "a refused position file: its line on stderr, nothing else"},
    {"depth_too_large", 1, "a depth beyond the search's limit is refused"},
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class Session : public ::testing::TestWithParam<SessionCase> {};

TEST_P(Session, MatchesTranscript) {
  const SessionCase& c = GetParam();
  const fs::path base = kFixtures / c.name;
  ASSERT_TRUE(fs::exists(base.string() + ".in")) << base;
  ASSERT_TRUE(fs::exists(base.string() + ".out")) << base;
  const std::string input = readFile(base.string() + ".in");
  const bool hasPosition = fs::exists(base.string() + ".pos");
  const std::string position = hasPosition ? readFile(base.string() + ".pos") : "";
  // The engine's moves, values and lines do not depend on the number of search threads.
  for (const char* threads : {"--threads 1", "--threads 4"}) {
    const ProgramRun run = runProgram(input, hasPosition ? &position : nullptr, threads);
    EXPECT_EQ(run.status, c.status) << c.what << ", " << threads;
    EXPECT_TRUE(sameTranscript(readFile(base.string() + ".out"), maskKeys(run.out)))
        << c.what << ", " << threads;
    if (fs::exists(base.string() + ".err"))
      EXPECT_EQ(readFile(base.string() + ".err"), run.err) << c.what << ", " << threads;
    else
      EXPECT_EQ("", run.err) << c.what << ", " << threads;
  }
}

INSTANTIATE_TEST_SUITE_P(Console, Session, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<SessionCase>& info) {
                           return std::string(info.param.name);
                         });

// The example files of the README load and play as described.
TEST(ConsoleExamples, MateInTwoIsFoundByTheEngine) {
  const std::string position = readFile(kExamples / "mate_in_two.txt");
  // The engine plays both sides: White's two moves mate whatever Black answers.
  const ProgramRun run = runProgram("0\n0\n0\n-3\n-4\n", &position);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("MAT, 1-0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("posledny tah: 2."), std::string::npos);
  // Mate found with three plies to spare on the first move: the score of a mate in two.
  EXPECT_NE(run.out.find("hodnotenie: +15"), std::string::npos);
}

TEST(ConsoleExamples, EndingAndBlackToMoveLoad) {
  for (const char* name : {"ending.txt", "black_to_move.txt"}) {
    const std::string position = readFile(kExamples / name);
    const ProgramRun run = runProgram("0\n-1\n-4\n", &position);
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.err, "") << name;
    EXPECT_NE(run.out.find("rozmyslam...\n"), std::string::npos) << name;
  }
  const std::string black = readFile(kExamples / "black_to_move.txt");
  EXPECT_NE(runProgram("-4\n", &black).out.find("pociatocna pozicia, CIERNY na tahu, "),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------
// In-process sessions: the answers are produced when the prompt asks for them, so a
// driver can look at the game before it answers.

// A read stream whose every refill is one answer line from `next` (none: end of input).
class ScriptedInput {
 public:
  explicit ScriptedInput(std::function<std::string()> next) : next_(std::move(next)) {
    cookie_io_functions_t io{};
    io.read = &ScriptedInput::read;
    stream_ = fopencookie(this, "r", io);
  }
  ~ScriptedInput() {
    if (stream_) std::fclose(stream_);
  }
  std::FILE* stream() const { return stream_; }

 private:
  static ssize_t read(void* cookie, char* buf, size_t size) {
    auto* self = static_cast<ScriptedInput*>(cookie);
    if (self->pending_.empty()) {
      self->pending_ = self->next_();
      if (self->pending_.empty()) return 0;
      self->pending_ += '\n';
    }
    const size_t n = std::min(size, self->pending_.size());
    std::memcpy(buf, self->pending_.data(), n);
    self->pending_.erase(0, n);
    return static_cast<ssize_t>(n);
  }

  std::function<std::string()> next_;
  std::string pending_;
  std::FILE* stream_ = nullptr;
};

// Runs runGame() in a fresh directory (with `position` as "position.txt" when given),
// reading from `input` and writing into a temporary file whose text is returned.
std::string runInProcess(std::FILE* input, int* status, const std::string* position = nullptr) {
  TempDir dir;
  const fs::path home = fs::current_path();
  fs::current_path(dir.path());
  if (position) writeFile("position.txt", *position);
  std::FILE* out = std::tmpfile();
  std::FILE* const savedIn = conIn;
  std::FILE* const savedOut = conOut;
  conIn = input;
  conOut = out;
  *status = runGame();
  conIn = savedIn;
  conOut = savedOut;
  fs::current_path(home);
  std::string text;
  std::rewind(out);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
  std::fclose(out);
  return text;
}

// The number that move `text` ("Jg1-f3") has in the current move list, as text.
std::string numberOf(const std::string& text) {
  char buf[kNotationSize];
  for (int i = 0; i < gcm; ++i) {
    formatMove(gmove[i], buf, sizeof buf);
    if (text == buf) return std::to_string(i + 1);
  }
  ADD_FAILURE() << text << " is not in the move list";
  return "-4";
}

// ---------------------------------------------------------------------------------------
// The answer conversion.

struct TokenCase {
  const char* token;
  int length;  // -1: strlen
  int value;
};

TEST(ConsoleAnswer, ConvertsTokensAsThePromptReadsThem) {
  const TokenCase cases[] = {
      {"7", -1, 7},
      {"007", -1, 7},
      {"0", -1, 0},
      {"-0", -1, 0},
      {"-", -1, 0},  // a lone minus reads as 0: the engine move
      {"-4", -1, -4},
      {"-5", -1, -5},  // a number, refused later by the range test
      {"330", -1, 330},
      {"+1", -1, kRefusedAnswer},
      {"1a", -1, kRefusedAnswer},
      {"--1", -1, kRefusedAnswer},
      {"a", -1, kRefusedAnswer},
      {"1-", -1, kRefusedAnswer},
      {" 1", -1, kRefusedAnswer},
      {"1\0", 2, kRefusedAnswer},  // a NUL byte is no digit
      {"\0"
       "1",
       2, kRefusedAnswer},
      {"", 0, kRefusedAnswer},
      {"2147483647", -1, INT_MAX},
      {"-2147483648", -1, INT_MIN},
      {"2147483648", -1, kRefusedAnswer},
      {"-2147483649", -1, kRefusedAnswer},
      {"4294967297", -1, kRefusedAnswer},  // 2^32 + 1 must not wrap to 1
      {"99999999999999999999999999999", -1, kRefusedAnswer},
      {"0000000000000000000000000000001", -1, 1},  // leading zeros are no overflow
  };
  for (const TokenCase& c : cases) {
    const int length = c.length < 0 ? static_cast<int>(std::strlen(c.token)) : c.length;
    EXPECT_EQ(convertAnswer(c.token, length), c.value) << "token \"" << c.token << "\"";
  }
}

TEST(ConsoleAnswer, ReadsTokensWholeAndMarksTheLongOnes) {
  const std::string full(kTokenSize - 1, '1');  // exactly fills the buffer
  const std::string longer(kTokenSize, '2');
  std::string data = "  \t\n007\r\n" + full + " " + longer + "\n12";
  data += '\0';
  data += "3 last";
  std::FILE* in = fmemopen(data.data(), data.size(), "r");
  ASSERT_NE(in, nullptr);
  AnswerToken t;
  ASSERT_TRUE(readToken(in, &t));
  EXPECT_EQ(std::string(t.text, t.length), "007");
  EXPECT_FALSE(t.tooLong);
  ASSERT_TRUE(readToken(in, &t));
  EXPECT_EQ(std::string(t.text, t.length), full);
  EXPECT_FALSE(t.tooLong);
  ASSERT_TRUE(readToken(in, &t));
  EXPECT_TRUE(t.tooLong);
  EXPECT_EQ(t.length, kTokenSize - 1);
  ASSERT_TRUE(readToken(in, &t));  // the long token was consumed to its end
  EXPECT_EQ(t.length, 4);
  EXPECT_EQ(std::string(t.text, t.length), std::string("12\0"
                                                       "3",
                                                       4));
  EXPECT_EQ(convertAnswer(t.text, t.length), kRefusedAnswer);
  ASSERT_TRUE(readToken(in, &t));
  EXPECT_EQ(std::string(t.text, t.length), "last");
  EXPECT_TRUE(t.inputEnded);
  EXPECT_FALSE(readToken(in, &t));
  EXPECT_TRUE(t.inputEnded);
  std::fclose(in);
}

// A game run after another in the same process starts from the same first screen: what
// the prompt's registers and the engine's result hold at the end of a game (the notation
// asked for last, an engine move shown with its value and line) is put back.
TEST(ConsoleSession, ASecondGameInTheProcessStartsAfresh) {
  auto firstScreen = [] {
    ScriptedInput input([] { return std::string("-4\n"); });
    int status = -1;
    const std::string out = runInProcess(input.stream(), &status);
    EXPECT_EQ(status, 0);
    return out;
  };
  const std::string fresh = firstScreen();
  ASSERT_NE(fresh.find("-4=exit): "), std::string::npos);
  akcia = kAnswerNotation;
  gcheck = 1;
  engine = 1;
  hodn = 1234;
  std::snprintf(variant, sizeof variant, " e2-e4");
  EXPECT_EQ(firstScreen(), fresh);
}

// ---------------------------------------------------------------------------------------
// Repetition counts of the hash table across moves, displays, refused answers and
// take-backs: both knights out and back, then two take-backs.

TEST(ConsoleHash, CountsKnightsOutAndBack) {
  struct Seen {
    int index;
    int32_t key, mark;
    int count, entryDepth;
  };
  std::vector<Seen> seen;  // one per request for input
  const std::vector<std::string> script = {"Jg1-f3", "Jg8-f6", "-2", "-3", "Jf3-g1",
                                           "x",      "Jf6-g8", "-1", "-1", "-4"};
  size_t next = 0;
  ScriptedInput input([&]() -> std::string {
    const int i = entryIndex();
    seen.push_back({i, gpos.hindex, gpos.hmark, hash[i].count, entryDepth(hash[i])});
    if (next >= script.size()) return "";
    const std::string& a = script[next++];
    return a[0] == 'J' ? numberOf(a) : a;
  });
  int status = 0;
  runInProcess(input.stream(), &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(seen.size(), script.size());

  // Prompt by prompt: the position entered, and its count when the answer is read.
  const int kCounts[] = {1, 1, 1, 1, 1, 1, 1, 2, 1, 1};
  for (size_t k = 0; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].count, kCounts[k]) << "prompt " << k << " (" << script[k] << ")";
    EXPECT_EQ(seen[k].entryDepth, kDefaultDepth) << "prompt " << k;
    EXPECT_EQ(hash[seen[k].index].key, seen[k].key);
  }
  // The knights back home: the starting position again, with the same key.
  EXPECT_EQ(seen[7].index, seen[0].index);
  EXPECT_EQ(seen[7].key, seen[0].key);
  EXPECT_EQ(seen[7].mark, seen[0].mark);
  // The refused "x" re-asked within the same prompt and changed nothing.
  EXPECT_EQ(seen[5].index, seen[6].index);
  // After both take-backs: the start entry is back to 1 and still valid; the position
  // after three half-moves was withdrawn to 0 and no probe accepts it any more.
  EXPECT_EQ(hash[seen[0].index].count, 1);
  EXPECT_EQ(entryDepth(hash[seen[0].index]), kDefaultDepth);
  EXPECT_EQ(hash[seen[8].index].count, 0);
  EXPECT_EQ(entryDepth(hash[seen[8].index]), -1);
  EXPECT_EQ(gpos.pgt, 2);
}

// ---------------------------------------------------------------------------------------
// The evaluation line after an engine move: sign prefix and the integer formatting.

// Under --standard a draw by rule is reported where mate and stalemate are and ends the
// game: no move list, no engine, moves refused; take-back, notation and exit still work.
TEST(ConsoleStandard, DrawsByRuleEndTheGame) {
  struct Case {
    const char* fen;  // none: the start
    const char* moves;
    const char* report;
  };
  const Case cases[] = {
      {nullptr, "3 3 7 7 3 3 7 7", "REMIZA, 0.5-0.5 (trojnasobne opakovanie pozicie)"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", "1", "REMIZA, 0.5-0.5 (pravidlo 50 tahov)"},
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "1", "REMIZA, 0.5-0.5 (nedostatocny material)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    std::string args = "--standard --depth 2";
    if (c.fen != nullptr) args += std::string(" --fen '") + c.fen + "'";
    const ProgramRun run = runProgram(std::string(c.moves) + " 0 1 -3 -1 -4\n", nullptr, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    const std::size_t at = out.find(c.report);
    ASSERT_NE(at, std::string::npos) << out;
    // The report comes once, again after the notation, and not after the take-back.
    const std::size_t again = out.find(c.report, at + 1);
    ASSERT_NE(again, std::string::npos);
    EXPECT_EQ(out.find(c.report, again + 1), std::string::npos);
    const std::string drawn = out.substr(at, again - at);
    EXPECT_EQ(drawn.find("1)"), std::string::npos) << "no move list";
    EXPECT_EQ(drawn.find("0=tah enginu"), std::string::npos);
    // 0 and 1 re-ask, -3 lists the notation, -1 takes the move back.
    EXPECT_NE(
        drawn.find("-4=exit): porad. c. tahu(-1=vratit tah,-2=sachovnica,-3=notacia,-4=exit): "
                   "porad. c. tahu(-1=vratit tah,-2=sachovnica,-3=notacia,-4=exit): 1."),
        std::string::npos)
        << drawn;
    const std::string after = out.substr(again + std::strlen(c.report));
    EXPECT_NE(after.find("1)"), std::string::npos);
    EXPECT_NE(after.find("0=tah enginu"), std::string::npos);
  }
}

// Castling under --standard: O-O and O-O-O in the list and the notation (with + when it
// checks); a position file's rights.
TEST(ConsoleStandard, CastlingInListNotationAndLine) {
  ProgramRun run = runProgram("25 23 -3 -4\n", nullptr,
                              "--standard --depth 2 --fen 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(" 24)Ke1-f1 25)O-O 26)O-O-O \n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 22)Ke8-d8 23)O-O-O \n"), std::string::npos);
  EXPECT_NE(run.out.find("posledny tah: 1.O-O\n"), std::string::npos);
  EXPECT_NE(run.out.find("1.O-O         O-O-O\n"), std::string::npos);
  run = runProgram("15 -3 -4\n", nullptr, "--standard --fen '5k2/8/8/8/8/8/8/4K2R w K - 0 1'");
  EXPECT_NE(run.out.find("posledny tah: 1.O-O+\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("1.O-O+\n"), std::string::npos);
  // Without --standard the same FEN has no castling.
  run = runProgram("-4\n", nullptr, "--fen '5k2/8/8/8/8/8/8/4K2R w K - 0 1'");
  EXPECT_EQ(run.out.find("O-O"), std::string::npos);
  EXPECT_NE(run.out.find(" 14)Ke1-f1 \n"), std::string::npos) << run.out;
  // A position file under --standard: the rights of the pieces at home.
  const std::string file =
      "E000A00E\n00000000\n00000000\n00000000\n00000000\n00000000\n00000000\n50001050\n1\n2\n";
  run = runProgram("-4\n", &file, "--standard");
  EXPECT_NE(run.out.find(")O-O-O \n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(")O-O "), std::string::npos);
}

TEST(ConsoleReport, PrintsTheEngineEvaluationWithItsSign) {
  struct Case {
    int value;
    const char* line;
  };
  const Case cases[] = {{1234, "hodnotenie: +12.34 e2-e4"},     {-5, "hodnotenie: -0.05 e2-e4"},
                        {0, "hodnotenie: 0.00 e2-e4"},          {-150, "hodnotenie: -1.50 e2-e4"},
                        {100, "hodnotenie: +1.00 e2-e4"},       {7, "hodnotenie: +0.07 e2-e4"},
                        {-152000, "hodnotenie: -1520.00 e2-e4"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(test::loadFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    generujGTahy();
    engine = 1;
    hodn = c.value;
    std::snprintf(variant, sizeof variant, " e2-e4");
    std::FILE* out = std::tmpfile();
    std::FILE* const saved = conOut;
    conOut = out;
    vypisTahy();
    vypisTahy();  // the second report shows the line no more
    engine = 0;
    vypisTahy();
    conOut = saved;
    std::rewind(out);
    std::string text;
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
    std::fclose(out);
    std::vector<std::string> lines;
    std::istringstream s(text);
    std::string line;
    while (std::getline(s, line))
      if (line.rfind("hodnotenie", 0) == 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], c.line);
    // engine still set, variant emptied; hodn is now the static evaluation.
    EXPECT_EQ(lines[1].find(" e2-e4"), std::string::npos);
    EXPECT_EQ(lines[2], "hodnotenie: ?");
  }
}

// ---------------------------------------------------------------------------------------
// A long game: the engine plays both sides at depth 1, with typed moves and take-backs
// along the way, until the history is full; then a move is refused with a message, the
// take-back, the displays and the exit still work.

TEST(ConsoleHistory, GameToTheHistoryLimitEndsCleanly) {
  const std::string position =
      "ECDBADCE\nFFFFFFFF\n00000000\n00000000\n00000000\n00000000\n66666666\n53421435\n1\n1\n";
  test::Rng rng(4);
  int answers = 0, takeBacks = 0, refusals = 0, atLimit = 0, maxPgt = 0;
  bool sawRoom = false;
  std::string phase = "play";
  ScriptedInput input([&]() -> std::string {
    ++answers;
    maxPgt = std::max(maxPgt, gpos.pgt);
    EXPECT_TRUE(test::positionOk());
    if (answers > 5000) return "-4";  // a runaway would fail below
    if (!roomForMove()) {
      // At the limit: a move and the engine are refused, then the other answers are
      // tried, and the game goes back and forth across the limit a few times.
      ++atLimit;
      switch (atLimit) {
        case 1:
          return "1";
        case 2:
          return "0";
        case 3:
          return "-3";
        case 4:
          return "-2";
        default:
          break;
      }
      if (atLimit < 12) {
        ++takeBacks;
        return "-1";
      }
      return "-4";
    }
    sawRoom = true;
    if (gcm == 0) {  // mate or stalemate: back two half-moves and go another way
      ++takeBacks;
      return "-1";
    }
    const int r = rng.below(20);
    if (r == 0 && gpos.pgt > 0) {
      ++takeBacks;
      return "-1";
    }
    if (r < 6) return std::to_string(1 + rng.below(gcm));
    return "0";
  });
  int status = -1;
  const std::string out = runInProcess(input.stream(), &status, &position);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(sawRoom);
  EXPECT_GE(atLimit, 12);
  EXPECT_GT(takeBacks, 10);
  // The last half-move that fits leaves room for the deepest search above it: of the
  // 1000 records, the 46 of the longest capture line a depth-1 search can walk.
  EXPECT_EQ(maxPgt, 954);
  size_t at = 0;
  while ((at = out.find("historia partie je plna", at)) != std::string::npos) {
    ++refusals;
    ++at;
  }
  EXPECT_GE(refusals, 2);  // the move number and the engine request
  // At the limit the prompt no longer offers the engine.
  EXPECT_NE(out.find("porad. c. tahu(-1=vratit tah,-2=sachovnica"), std::string::npos);
  EXPECT_TRUE(test::positionOk());
}

// At the default depth: typed moves up to the last half-move after which the engine may
// still search, the engine's move there, and the refusal right after it.
TEST(ConsoleHistory, EngineSearchesAtTheLastRoomOfTheDefaultDepth) {
  // Of the 1000 records, the engine's own move and the 4 full-width plies and 46 capture
  // plies below it at depth 5.
  const int lastEngineAt = 949;
  test::Rng rng(11);
  int engineAt = -1, refusedAt = -1;
  bool asked = false;
  ScriptedInput input([&]() -> std::string {
    if (refusedAt >= 0) return "-4";
    if (asked) {  // the engine has moved: now a move is refused
      engineAt = gpos.pgt - 1;
      EXPECT_FALSE(roomForMove());
      refusedAt = gpos.pgt;
      return "1";
    }
    if (gcm == 0) return "-1";  // mate or stalemate on the way: go another way
    if (gpos.pgt == lastEngineAt) {
      EXPECT_TRUE(roomForMove());
      asked = true;
      return "0";
    }
    return std::to_string(1 + rng.below(gcm));
  });
  int status = -1;
  const std::string out = runInProcess(input.stream(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(engineAt, lastEngineAt);
  EXPECT_EQ(refusedAt, lastEngineAt + 1);
  EXPECT_NE(out.find("historia partie je plna (" + std::to_string(lastEngineAt + 1) + " poltahov)"),
            std::string::npos);
  EXPECT_EQ(out.find("rozmyslam..."), out.rfind("rozmyslam..."));  // one search, the last
  EXPECT_NE(out.find("rozmyslam..."), std::string::npos);
  EXPECT_EQ(gpos.pgt, lastEngineAt + 1);
  EXPECT_TRUE(test::positionOk());
}

}  // namespace
}  // namespace sach
