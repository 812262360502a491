// The console's texts, one table per language. An entry's position is its name in Text;
// the static_asserts keep every table as long as the list of names.
#include "game/texts.h"

#include <iterator>

namespace sach {

Language consoleLanguage = Language::kSlovak;

namespace {

constexpr const char* kSlovak[] = {
    // The board's side panel
    "Biely:  ",
    "Cierny: ",
    "posledny tah: %s",
    "zaciatok partie",
    "na tahu: biely",
    "na tahu: cierny",
    " (ty)",
    ", SACH",
    "hodnotenie: %s (hlbka %d, %s)",
    "mat v %d pre bieleho",
    "mat v %d pre cierneho",
    "hodnotenie: zatial ziadne",
    "K kral, D dama, V veza",
    "S strelec, J jazdec, P pesiak",
    "KDJSVP",
    // The moves and the prompt
    "tahy (%d): ",
    "... a dalsich %d: prikaz tahy",
    "tvoj tah (pomoc = prikazy): ",
    "partia skoncila (pomoc = prikazy): ",
    "sach rozmysla...",
    " %s",
    " %s (z knihy otvoreni)",
    "nerozumiem: %s (prikazy: pomoc)",
    "tah %s tu nie je mozny",
    "tah %s nie je jednoznacny, moze byt:",
    "napoveda: %s (%s, hlbka %d)",
    "napoveda: ziadny tah",
    "vratene: tvoj posledny tah a odpoved",
    "vrateny: tvoj posledny tah",
    "nie je co vratit",
    "sach prijima remizu",
    "sach odmieta remizu (hodnotenie %s)",
    "partia zapisana do %s",
    "partiu sa nepodarilo zapisat do %s: %s",
    "partia skoncila, tah uz nie je mozny",
    "-- Enter dalej, q koniec -- ",
    "este sa netahalo",
    "Prikazy (staci zaciatok slova, napr. nap):\n"
    "  e4, Nf3, Jf3, exd5, O-O, e7e8q  tah (pismena K D V S J alebo K Q R B N)\n"
    "  napoveda (hint)    navrh enginu s hodnotenim, tah sa nezahra\n"
    "  spat (back)        vrati tvoj posledny tah a odpoved enginu\n"
    "  vzdavam (resign)   vzdat partiu\n"
    "  remiza (draw)      ponuknut remizu; engine ju prijme podla hodnotenia\n"
    "  otoc (flip)        otocit sachovnicu\n"
    "  tahy (moves)       vsetky mozne tahy\n"
    "  notacia (game)     partia v notacii, po strankach\n"
    "  uloz [SUBOR]       zapisat partiu ako PGN (inak do --pgn, alebo partia.pgn)\n"
    "  pomoc (help, ?)    tento zoznam\n"
    "  koniec (quit)      ukoncit program\n"
    "Na sachovnici: velke pismena biely, male cierny, [ ] posledny tah.\n"
    "Hodnotenie je v pesiakoch z pohladu bieleho; hodiny m:ss.\n",
    // How a game ends
    "MAT: biely vyhral, 1-0",
    "MAT: cierny vyhral, 0-1",
    "PAT: remiza, 1/2-1/2",
    "remiza (%s), 1/2-1/2",
    "cas vyprsal: biely prehral na cas, 0-1",
    "cas vyprsal: cierny prehral na cas, 1-0",
    "cas vyprsal: bielemu, ale cierny nema material na mat, 1/2-1/2",
    "cas vyprsal: ciernemu, ale biely nema material na mat, 1/2-1/2",
    "biely sa vzdal, 0-1",
    "cierny sa vzdal, 1-0",
    "remiza dohodou, 1/2-1/2",
    "historia partie je plna, dalsi tah uz nie je mozny",
    // The draws by rule
    "trojnasobne opakovanie pozicie",
    "pravidlo 50 tahov",
    "nedostatocny material",
};

constexpr const char* kEnglish[] = {
    // The board's side panel
    "White:  ",
    "Black:  ",
    "last move: %s",
    "start of the game",
    "to move: White",
    "to move: Black",
    " (you)",
    ", CHECK",
    "score: %s (depth %d, %s)",
    "mate in %d for White",
    "mate in %d for Black",
    "score: none yet",
    "K king, Q queen, R rook",
    "B bishop, N knight, P pawn",
    "KQNBRP",
    // The moves and the prompt
    "moves (%d): ",
    "... and %d more: command moves",
    "your move (help = commands): ",
    "game over (help = commands): ",
    "sach is thinking...",
    " %s",
    " %s (from the book)",
    "not understood: %s (commands: help)",
    "the move %s is not possible here",
    "the move %s is ambiguous, it may be:",
    "hint: %s (%s, depth %d)",
    "hint: no move",
    "taken back: your last move and the reply",
    "taken back: your last move",
    "nothing to take back",
    "sach accepts the draw",
    "sach declines the draw (score %s)",
    "game written to %s",
    "could not write the game to %s: %s",
    "the game is over, no more moves",
    "-- Enter for more, q to stop -- ",
    "no moves yet",
    "Commands (the start of a word will do, e.g. hi):\n"
    "  e4, Nf3, exd5, O-O, e7e8q   a move (letters K Q R B N)\n"
    "  hint               the engine's suggestion and its score, not played\n"
    "  back               takes back your last move and the engine's reply\n"
    "  resign             resigns the game\n"
    "  draw               offers a draw; the engine accepts by its score\n"
    "  flip               turns the board\n"
    "  moves              every legal move\n"
    "  game               the game in notation, page by page\n"
    "  save [FILE]        writes the game as PGN (else to --pgn, or partia.pgn)\n"
    "  help (?)           this list\n"
    "  quit               ends the program\n"
    "On the board: capitals White, small letters Black, [ ] the last move.\n"
    "Scores are in pawns from White's side; clocks m:ss.\n",
    // How a game ends
    "CHECKMATE: White wins, 1-0",
    "CHECKMATE: Black wins, 0-1",
    "STALEMATE: draw, 1/2-1/2",
    "draw (%s), 1/2-1/2",
    "time is up: White lost on time, 0-1",
    "time is up: Black lost on time, 1-0",
    "time is up for White, but Black cannot mate, 1/2-1/2",
    "time is up for Black, but White cannot mate, 1/2-1/2",
    "White resigns, 0-1",
    "Black resigns, 1-0",
    "draw by agreement, 1/2-1/2",
    "the game's history is full, no more moves",
    // The draws by rule
    "threefold repetition",
    "fifty-move rule",
    "insufficient material",
};

constexpr auto kTexts = static_cast<std::size_t>(Text::kCount);
static_assert(std::size(kSlovak) == kTexts, "a Slovak text for every name");
static_assert(std::size(kEnglish) == kTexts, "an English text for every name");

}  // namespace

const char* textIn(Language language, Text t) {
  return (language == Language::kEnglish ? kEnglish : kSlovak)[static_cast<std::size_t>(t)];
}

const char* tr(Text t) { return textIn(consoleLanguage, t); }

}  // namespace sach
