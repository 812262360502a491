// The engine layer below the protocols: the option table's checks by type, and the engine's
// game kept across refused set-ups, take-backs and a ponder guess.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/fen.h"
#include "board/position.h"
#include "board/rules.h"

namespace sach {
namespace {

TEST(OptionTable, ValuesAreCheckedByTypeAndGivenInTheirOwnSpelling) {
  OptionTable table;
  std::vector<std::string> seen;  // the values onChange was called with
  auto note = [&](const std::string& v) {
    seen.push_back(v);
    return std::string();
  };
  table.add(spinOption("Level", 3, 1, 20, note));
  table.add(checkOption("Own Book", false, note));
  table.add(comboOption("Style", "solid", {"solid", "Wild"}, note));
  table.add(buttonOption("Clear", note));
  table.add(stringOption("Book File", "", note));
  EXPECT_EQ(table.value("Level"), "3");
  EXPECT_TRUE(seen.empty());  // declaring sets no option

  struct Case {
    const char* name;
    const char* value;
    OptionTable::SetResult result;
    const char* text;   // the refusal, or "" when set
    const char* given;  // what onChange saw and value() holds after ("" for none)
  };
  using R = OptionTable::SetResult;
  const Case cases[] = {
      {"Level", "+07", R::kSet, "", "7"},
      {"level", "20", R::kSet, "", "20"},  // names in any case
      {"Level", "21", R::kRefused, "Level takes a number from 1 to 20", ""},
      {"Level", "0", R::kRefused, "Level takes a number from 1 to 20", ""},
      {"Level", "", R::kRefused, "Level takes a number from 1 to 20", ""},
      {"Level", "99999999999999999999", R::kRefused, "Level takes a number from 1 to 20", ""},
      {"Own Book", "TRUE", R::kSet, "", "true"},
      {"Own Book", "1", R::kRefused, "Own Book takes true or false", ""},
      {"Style", "wild", R::kSet, "", "Wild"},
      {"Style", "calm", R::kRefused, "Style takes one of: solid, Wild", ""},
      {"Clear", "anything", R::kSet, "", ""},
      {"Book File", "/tmp/a book.bin", R::kSet, "", "/tmp/a book.bin"},
      {"Book", "x", R::kUnknown, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    seen.clear();
    std::string text;
    const std::string before = table.value(c.name);
    EXPECT_EQ(table.test(c.name, c.value, &text), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(table.set(c.name, c.value, &text), c.result);
    EXPECT_EQ(text, c.text);
    if (c.result == R::kSet) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0], c.given);
      if (*c.given != '\0') {
        EXPECT_EQ(table.value(c.name), c.given);
      }
    } else {
      EXPECT_TRUE(seen.empty());
      EXPECT_EQ(table.value(c.name), before);  // a refusal changes nothing
    }
  }
  EXPECT_TRUE(table.isTrue("own book"));
  EXPECT_EQ(table.number("Level"), 20);
}

TEST(EngineGame, RefusedSetUpTakeBackAndGuessLeaveTheGameAsPlayed) {
  rules = Rules::kStandard;
  Engine engine;
  char start[128];
  getFen(start, sizeof start);
  EXPECT_EQ(std::string(start), kStandardStartFen);
  for (const char* m : {"e2e4", "e7e5", "g1f3"}) ASSERT_TRUE(engine.playMove(m)) << m;
  EXPECT_FALSE(engine.playMove("e1e3"));
  EXPECT_FALSE(engine.playMove("xyz"));
  char played[128];
  getFen(played, sizeof played);
  EXPECT_EQ(engine.moves().size(), 3u);

  // A refused FEN keeps the game, moves and all.
  std::string err;
  EXPECT_FALSE(engine.setPosition("8/8/8/8/8/8/8/8 w - - 0 1", &err));
  EXPECT_FALSE(err.empty());
  char after[128];
  getFen(after, sizeof after);
  EXPECT_EQ(std::string(after), played);
  EXPECT_EQ(engine.moves().size(), 3u);

  // A guess played and withdrawn leaves no trace; kept, it is a move of the game.
  ASSERT_TRUE(engine.playGuess("b8c6"));
  EXPECT_EQ(engine.moves().size(), 3u);
  engine.withdrawGuess();
  getFen(after, sizeof after);
  EXPECT_EQ(std::string(after), played);
  ASSERT_TRUE(engine.playGuess("b8c6"));
  engine.keepGuess();
  EXPECT_EQ(engine.moves().back(), "b8c6");

  engine.takeBack(2);
  getFen(after, sizeof after);
  EXPECT_EQ(std::string(after), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
  EXPECT_EQ(engine.moves().size(), 2u);
}

}  // namespace
}  // namespace sach
