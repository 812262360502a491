// The words of the console in each language it speaks: one table per language, indexed
// by the same names, so that a text is written once per language and looked up by tr().
// Texts with conversions are printf formats; both tables give a name the same ones.
#pragma once

#include "board/language.h"

namespace sach {

// The language of the console (--lang); Slovak unless English is asked for.
extern Language consoleLanguage;

enum class Text {
  // The player's view: the board's side panel
  kWhiteName,  // "Biely:  "
  kBlackName,  // "Cierny: "
  kLastMove,   // "posledny tah: %s"
  kGameStart,  // no move yet
  kWhiteToMove,
  kBlackToMove,
  kYou,        // ", ty" behind the side to move when it is the person's
  kCheckMark,  // ", SACH"
  kScore,      // "hodnotenie: %s (hlbka %d, %s)": score, depth, time
  kMateIn,     // "mat v %d pre bieleho": White mates
  kMatedIn,    // Black mates
  kNoScore,    // before the engine's first move
  kLegend1,
  kLegend2,
  kPieceLetters,  // the piece letters by kind, K Q N B R P order: "KDJSVP"
  // The player's view: the moves and the prompt
  kYourMoves,  // "tahy (%d): "
  kMoreMoves,  // "... a dalsich %d tahov: prikaz tahy"
  kYourPrompt,
  kOverPrompt,
  kThinking,
  kEnginePlayed,   // " %s" behind the thinking
  kFromBook,       // " %s (z knihy otvoreni)"
  kNotUnderstood,  // "nerozumiem: %s (prikazy: pomoc)"
  kIllegalMove,    // "tah %s tu nie je mozny"
  kAmbiguousMove,  // "tah %s nie je jednoznacny, moze byt:"
  kHint,           // "napoveda: %s (%s, hlbka %d)"
  kNoHint,
  kTakenBack,
  kTakenBackOne,
  kNothingToTakeBack,
  kDrawAccepted,
  kDrawRefused,
  kSaved,       // "partia zapisana do %s"
  kSaveFailed,  // "partiu sa nepodarilo zapisat do %s: %s"
  kGameOverNoMoves,
  kPageMore,  // the paging prompt
  kNoMovesYet,
  kHelp,  // the whole help screen
  // The player's view: how a game ends (results)
  kMateWhiteWins,
  kMateBlackWins,
  kStalemate,
  kDrawByRule,  // "remiza (%s), 1/2-1/2"
  kFlagWhite,   // "cas vyprsal: biely prehral na cas, 0-1"
  kFlagBlack,
  kFlagWhiteDraw,  // White's flag fell, but Black cannot mate
  kFlagBlackDraw,
  kWhiteResigns,
  kBlackResigns,
  kDrawAgreed,
  kHistoryFull,
  // The draws by rule
  kRepetition,
  kFiftyMoves,
  kMaterial,
  // The default console and the command line
  kConEvalPlus,
  kConEvalMinus,
  kConEvalZero,
  kConEvalUnknown,
  kConPrompt,
  kConPromptEngine,
  kConPromptBack,
  kConPromptRest,
  kConBook,
  kConThinking,
  kConInterrupted,
  kConCastlingHint,
  kConIllegal,
  kConAmbiguous,
  kConEmptyNotation,
  kConLastWhite,
  kConLastBlack,
  kConStartBlack,
  kConStartWhite,
  kConCheck,
  kConNoCheck,
  kConDepth,
  kConMate,
  kConStalemate,
  kConDraw,
  kConHistoryFull,
  kConCells,
  kConLetters,
  kUsageError,
  kCannotWritePgn,
  kDepthTooLarge,
  kDepthTooSmall,
  kOutputFailed,
  kPgnWriteFailed,
  kMissingValue,
  kUnknownOption,
  kExtraArgument,
  kOneStart,
  kLoadValue,
  kGivenTwice,
  kEngineValue,
  kTimeValue,
  kDepthValue,
  kEmptyFileName,
  kClockValue,
  kEmptyName,
  kThreadsValue,
  kEloValue,
  kClockWithoutPlay,
  kNameWithoutPlay,
  kPlayBoth,
  kLangValue,
  kNoMemory,
  kFewThreads,
  kNoTimer,
  kUsage,
  kCount
};

// The text of `t` in the console's language.
const char* tr(Text t);

// The text of `t` in a given language (for the tests that compare the tables).
const char* textIn(Language language, Text t);

}  // namespace sach
