// The console's text tables: every name has a text in each language, with the same
// printf conversions in the same order, so that a format is never given the wrong
// arguments in one language only.

#include "game/texts.h"

#include <gtest/gtest.h>

#include <string>

namespace sach {
namespace {

// The conversions of a printf format in order ("%s%d"), "%%" left out.
std::string conversions(const char* format) {
  std::string out;
  for (const char* c = format; *c != '\0'; ++c) {
    if (*c != '%') continue;
    ++c;
    if (*c == '%') continue;
    std::string one = "%";
    while (*c != '\0' && std::string("diouxXeEfgGcspn").find(*c) == std::string::npos) one += *c++;
    if (*c == '\0') break;
    out += one + *c;
  }
  return out;
}

TEST(Texts, EveryTextInBothLanguagesWithTheSameConversions) {
  for (int i = 0; i < static_cast<int>(Text::kCount); ++i) {
    const Text t = static_cast<Text>(i);
    const char* sk = textIn(Language::kSlovak, t);
    const char* en = textIn(Language::kEnglish, t);
    ASSERT_NE(sk, nullptr) << i;
    ASSERT_NE(en, nullptr) << i;
    EXPECT_EQ(conversions(sk), conversions(en)) << "text " << i << ": " << sk << " / " << en;
  }
}

// The texts read by position: a few pinned, so that a table that slips by one is seen.
TEST(Texts, TheTablesLineUp) {
  EXPECT_STREQ(textIn(Language::kSlovak, Text::kConPrompt), "porad. c. tahu(");
  EXPECT_STREQ(textIn(Language::kEnglish, Text::kConPrompt), "move no.(");
  EXPECT_STREQ(textIn(Language::kSlovak, Text::kYourPrompt), "tvoj tah (pomoc = prikazy): ");
  EXPECT_STREQ(textIn(Language::kEnglish, Text::kYourPrompt), "your move (help = commands): ");
  EXPECT_STREQ(textIn(Language::kSlovak, Text::kMaterial), "nedostatocny material");
  EXPECT_STREQ(textIn(Language::kEnglish, Text::kMaterial), "insufficient material");
  EXPECT_STREQ(textIn(Language::kEnglish, Text::kFewThreads),
               "sach: too little memory or system resources: %d of %d search threads\n");
}

}  // namespace
}  // namespace sach
