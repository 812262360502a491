// Hostile input to the real program, as a user could give it: broken and absurd position
// files, and standard input that is empty, endless, out of range or cut off. Each gets
// the behaviour the game defines for it: a one-line refusal with exit status 1 before
// anything is printed, or the game with its silent re-ask, and never anything else.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testutil.h"

namespace {

namespace fs = std::filesystem;
using sach::test::slurp;

const std::string kStart =
    "ECDBADCE\nFFFFFFFF\n00000000\n00000000\n00000000\n00000000\n66666666\n53421435\n";
const std::string kKings =  // kings on e8 and e1 only
    "0000A000\n00000000\n00000000\n00000000\n00000000\n00000000\n00000000\n00001000\n";

constexpr char kPrompt[] = "porad. c. tahu(";

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the program in a fresh directory with `file` as "position.txt" (none when
// `withFile` is false) and `input` as standard input.
Outcome runProgram(bool withFile, const std::string& file, const std::string& input) {
  // A parameterised test's name holds a '/': one directory per run, not a tree to leave.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '-');
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("sach-hostile-" + std::to_string(::getpid()) + "-" + name);
  fs::create_directories(dir);
  if (withFile) std::ofstream(dir / "position.txt", std::ios::binary) << file;
  std::ofstream(dir / "input", std::ios::binary) << input;
  const std::string cmd = "cd '" + dir.string() + "' && " SACH_BINARY " <input >out 2>err";
  const int raw = std::system(cmd.c_str());
  Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
  fs::remove_all(dir);
  return r;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------------------
// Position files

struct Refused {
  const char* name;
  std::string file;
  const char* message;  // the whole of the error output, without its line break
};

class RefusedFile : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedFile, OneLineAndStatus1BeforeAnythingElse) {
  const Refused& c = GetParam();
  const Outcome r = runProgram(true, c.file, "1\n-4\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string(c.message) + "\n");
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Every refusal and its message is in position_test's table; here one of each stage (the
// board read, the rules) shows what only the program does with it; the depth is the
// program's own check.
INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedFile,
    ::testing::Values(
        Refused{"empty_file", "", "position.txt: riadok 1: subor konci pred koncom sachovnice"},
        Refused{"ten_megabytes_of_garbage", repeat("\xff", 10 << 20),
                "position.txt: riadok 1, stlpec 1: neznamy znak (bajt 255) na sachovnici"},
        Refused{"three_kings",
                "0000A000\n00000000\n00000000\n00000000\n00000000\n00000000\n00000000\n"
                "10001000\n1\n5\n",
                "position.txt: biely musi mat prave jedneho krala, ma 2"},
        Refused{"depth_99999999999", kStart + "1\n99999999999\n",
                "position.txt: hlbka vyhladavania je prilis velka, najviac 20"},
        Refused{"depth_minus_21", kStart + "1\n-21\n",
                "position.txt: hlbka vyhladavania je prilis mala, najmenej -20"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

struct Accepted {
  const char* name;
  std::string file;
  const char* depthLine;  // the status line's depth, as printed
};

class AcceptedFile : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedFile, PlaysWithTheDepthAsRead) {
  const Accepted& c = GetParam();
  const Outcome r = runProgram(true, c.file, "-4\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("\n\n\n", 0), 0u) << r.out;  // the board comes first
  EXPECT_NE(r.out.find(std::string(c.depthLine) + " hash_index: "), std::string::npos) << r.out;
  EXPECT_EQ(count(r.out, kPrompt), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, AcceptedFile,
    ::testing::Values(
        Accepted{"crlf_endings",
                 "ECDBADCE\r\nFFFFFFFF\r\n00000000\r\n00000000\r\n00000000\r\n00000000\r\n"
                 "66666666\r\n53421435\r\n1\r\n3\r\n",
                 "hlbka: 3"},
        Accepted{"ten_megabytes_after_the_depth", kStart + "1\n4\n" + repeat("x", 10 << 20),
                 "hlbka: 4"},
        Accepted{"depth_0", kStart + "1\n0\n", "hlbka: 0"},
        Accepted{"depth_minus_3", kStart + "1\n-3\n", "hlbka: -3"},
        Accepted{"depth_hex_0x10", kStart + "1\n0x10\n", "hlbka: 16"},
        Accepted{"depth_octal_010", kStart + "1\n010\n", "hlbka: 8"},
        Accepted{"no_depth", kStart + "1\n", "hlbka: 5"}),
    [](const ::testing::TestParamInfo<Accepted>& info) { return std::string(info.param.name); });

// The side character "0" gives Black the move, also in a CR LF file.
TEST(HostileFile, CrLfKeepsTheSideCharacter) {
  const std::string file =
      "0000A000\r\n00000000\r\n00000000\r\n00000000\r\n00000000\r\n"
      "00000000\r\n00000000\r\n00001000\r\n0\r\n5\r\n";
  const Outcome r = runProgram(true, file, "-4\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("pociatocna pozicia, CIERNY na tahu, nie je sach\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Standard input

struct Input {
  const char* name;
  std::string input;
  int prompts;  // prompts printed before the program ends
};

class HostileInput : public ::testing::TestWithParam<Input> {};

TEST_P(HostileInput, RefusedSilentlyOrEndedAtTheEndOfInput) {
  const Input& c = GetParam();
  const Outcome r = runProgram(false, "", c.input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(count(r.out, kPrompt), c.prompts)
      << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  // Nothing was played: the only status line is the one of the start.
  EXPECT_EQ(count(r.out, "posledny tah"), 0);
  // The prompt is the last thing printed: no stray text after the end of input.
  const std::string tail = "-2=sachovnica,-3=notacia,-4=exit): ";
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileInput,
    ::testing::Values(Input{"nothing_at_all", "", 1}, Input{"only_spaces", "     \n  \t ", 1},
                      Input{"token_of_100000_characters", std::string(100000, '1') + "\n", 2},
                      Input{"token_of_100000_characters_then_end", std::string(100000, '7'), 1},
                      Input{"number_beyond_int", "999999999999999999999\n", 2},
                      Input{"below_int", "-2147483649\n", 2},
                      Input{"nul_byte", std::string("\0\n", 2), 2},
                      Input{"nul_inside_a_number",
                            std::string("1\0"
                                        "2\n",
                                        4),
                            2},
                      Input{"refused_token_cut_by_the_end", "1a", 1}),
    [](const ::testing::TestParamInfo<Input>& info) { return std::string(info.param.name); });

// A number cut off by the end of input is what the user typed: it is played, and the end
// of input then ends the game at the next prompt.
TEST(HostileInputEnd, ANumberCutOffByTheEndIsPlayed) {
  const Outcome r = runProgram(false, "", "13");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.out, kPrompt), 2);
  EXPECT_NE(r.out.find("posledny tah: 1.e2-e4\n"), std::string::npos);
}

}  // namespace
