// The console's texts, one table per language. An entry's position is its name in Text;
// the static_asserts keep every table as long as the list of names.
#include "game/texts.h"

#include <iterator>

namespace sach {

// Holds the wording the console prints and hands it out by name and language. tr() reads
// consoleLanguage afresh on every call and passes it to textIn(), which picks a table and uses the
// name's number as the index. A change of language therefore affects later lookups only: a pointer
// fetched earlier still leads to the old wording. The initial value is a constant, so it is in
// place before any start-up code runs. The variable has no lock, so set it before other threads
// look up texts. The results are string literals, valid for the whole run and not to be freed or
// written to.
Language consoleLanguage = Language::kSlovak;

namespace {

// Entries are separated by commas alone: neighbouring literals without one join into a single
// text, which is how the help and usage screens fill many source lines yet take one place each. A
// comma dropped elsewhere would merge two texts and move every later one down by a name. The words
// are written without diacritics, so bytes and screen columns agree; "Biely:  " and "Cierny: " are
// padded to 8 characters each so that what follows lines up. Some texts carry their own newline
// and some do not, as with the two "nie je mozny" messages, so keep the ending when rewording.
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
    "  sachovnica (board) ukazat sachovnicu znova\n"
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
    // The default console and the command line
    "hodnotenie: +",
    "hodnotenie: -",
    "hodnotenie: ",
    "hodnotenie: ?",
    "porad. c. tahu(",
    "0=tah enginu,",
    "-1=vratit tah,",
    "-2=sachovnica,-3=notacia,-4=exit): ",
    " z knihy otvoreni %s (vaha %d %%)",
    "rozmyslam...",
    "tah enginu preruseny, partia pokracuje bez zmeny\n",
    "tah %s tu nie je mozny: rosada je len v standardnom sachu (--standard)\n",
    "tah %s tu nie je mozny\n",
    "tah %s nie je jednoznacny, moze byt:",
    "prazdna notacia\n",
    "posledny tah: %d.%s\n",
    "posledny tah: %d...%s\n",
    "pociatocna pozicia, CIERNY na tahu, ",
    "pociatocna pozicia, BIELY na tahu, ",
    "SACH\n",
    "nie je sach\n",
    "hlbka: %d",
    "MAT, %d-%d\n",
    "PAT, 0.5-0.5\n",
    "REMIZA, 0.5-0.5 (%s)\n",
    "historia partie je plna (%d poltahov): dalsi tah uz nie je mozny, zostava -1=vratit tah, -2, "
    "-3, -4\n",
    "CP CV CS CJ CD CK    BK BD BJ BS BV BP ",
    "KDJSV",
    "sach: %s%s%s (pozri sach --help)\n",
    "sach: partiu nebude mozne zapisat do %s: %s\n",
    "%s: hlbka vyhladavania je prilis velka, najviac %d\n",
    "%s: hlbka vyhladavania je prilis mala, najmenej %d\n",
    "sach: zapis na standardny vystup zlyhal: %s\n",
    "sach: partiu sa nepodarilo zapisat do %s: %s\n",
    "chyba hodnota volby",
    "neznama volba",
    "nadbytocny argument",
    "zaciatok moze zadat len jedna volba --fen, --position alebo --load",
    "--load chce SUBOR alebo SUBOR:N s N od 1",
    "volba zadana dvakrat",
    "--engine chce white, black alebo both (biely, cierny, oba)",
    "cas na tah musi byt kladne cislo sekund, najviac 86400",
    "hlbka musi byt cele cislo od %d do %d",
    "prazdny nazov suboru",
    "--clock chce MINUTY+SEKUNDY, napr. 5+3 (najviac 600+600)",
    "prazdne meno",
    "pocet vlakien musi byt cele cislo od 1 do %d",
    "sila --elo musi byt cele cislo od %d do %d",
    "--clock plati len s --play",
    "--name plati len s --play",
    "--play chce --engine white alebo black",
    "--lang chce sk alebo en",
    "sach: malo pamate pre vyhladavanie\n",
    "sach: malo pamate alebo systemovych prostriedkov: %d z %d vlakien vyhladavania\n",
    "sach: vlakno casovaca sa nepodarilo spustit: cas na tah sleduje samo vyhladavanie\n",
    "pouzitie: sach [--fen FEN | --position SUBOR | --load SUBOR[:N]] [--depth N]\n"
    "               [--pgn SUBOR] [--engine STRANA] [--time SEKUNDY] [--threads N]\n"
    "               [--standard] [--strong] [--book SUBOR] [--elo N]\n"
    "               [--play [--clock M+S] [--name MENO] [--no-book]] [--lang sk|en]\n"
    "\n"
    "Sach v textovom terminali. Bez volieb zacina partia zo suboru position.txt v\n"
    "aktualnom adresari, ak existuje, inak zo zakladneho postavenia.\n"
    "\n"
    "  --standard        standardny sach: rosada (O-O, O-O-O) a remizy opakovanim,\n"
    "                    pravidlom 50 tahov a nedostatocnym materialom; bez nej vlastne\n"
    "                    pravidla programu (bez rosady, jedina remiza je pat)\n"
    "  --fen FEN         zaciatok z pozicie FEN (pole rosady plati len so --standard;\n"
    "                    pravo bez krala a veze na ich poliach sa odmietne)\n"
    "  --position SUBOR  zaciatok z pozicie v subore vo formate position.txt (so\n"
    "                    --standard s pravom rosady, kde kral a veza stoja doma)\n"
    "  --depth N         hlbka vyhladavania enginu od -20 do 20 (inak hlbka zo suboru,\n"
    "                    alebo 5)\n"
    "  --load SUBOR[:N]  pokracuje v partii zo SUBORu PGN (v N-tej partii v nom)\n"
    "  --pgn SUBOR       na konci programu zapise partiu do SUBORu vo formate PGN\n"
    "  --engine STRANA   engine tahuje sam za stranu white (biely), black (cierny)\n"
    "                    alebo both (oba)\n"
    "  --time SEKUNDY    najdlhsi cas enginu na tah (napr. 2.5), najviac 86400\n"
    "  --threads N       pocet vlakien vyhladavania (predvolene jedno na dostupne jadro);\n"
    "                    tahy, hodnoty a varianty enginu od neho nezavisia\n"
    "  --strong          silny engine (transpozicna tabulka, orezavanie, viac vlakien\n"
    "                    naraz) do hlbky --depth alebo na cas --time; s viac vlaknami\n"
    "                    sa jeho tahy mozu medzi behmi lisit\n"
    "  --book SUBOR      engine tahuje z knihy otvoreni vo formate Polyglot, kym v nej\n"
    "                    ma tah (nahodne podla vah tahov)\n"
    "  --elo N           silny engine oslabeny na silu N (1000 az 2300, na stupnici\n"
    "                    UCI_Elo Stockfishu): menej uzlov a obcas horsi tah\n"
    "  --play            pohlad hraca: standardny sach proti silnemu enginu,\n"
    "                    sachovnica so suradnicami a tahy v kratkej notacii na\n"
    "                    obrazovku 80x24; engine hra za cierneho (--engine white:\n"
    "                    za bieleho)\n"
    "  --clock M+S       hodiny pre --play: M minut na partiu a S sekund za tah\n"
    "                    (napr. 5+3)\n"
    "  --name MENO       meno hraca v PGN pre --play (inak Player)\n"
    "  --no-book         --play bez knihy otvoreni (inak z gnuchess-book, ak je)\n"
    "  --lang sk|en      jazyk textov (predvolene sk)\n"
    "  --help            vypise tento navod\n"
    "  --version         vypise verziu\n",
};

// Mirrors the Slovak table entry by entry, including padding, final newlines and the order of
// conversions, because a caller passes the same arguments whichever language is chosen. The row of
// board cells is 13 cells of 3 characters: Black from pawn to king, a blank cell at offset 18,
// then White from king to pawn. Its letters do not carry over between languages: "BK" is Black's
// king here but White's (biely) in the Slovak row. Limits spelled out in the words, such as
// 600+600 for the clock or 1000 to 2300 for --elo, must be changed in both tables when the
// program's limits change.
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
    "  board              shows the board again\n"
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
    // The default console and the command line
    "score: +",
    "score: -",
    "score: ",
    "score: ?",
    "move no.(",
    "0=engine move,",
    "-1=take back,",
    "-2=board,-3=notation,-4=exit): ",
    " from the opening book %s (weight %d %%)",
    "thinking...",
    "engine move interrupted, the game goes on unchanged\n",
    "the move %s is not possible here: castling is only in standard chess (--standard)\n",
    "the move %s is not possible here\n",
    "the move %s is ambiguous, it may be:",
    "empty notation\n",
    "last move: %d.%s\n",
    "last move: %d...%s\n",
    "starting position, BLACK to move, ",
    "starting position, WHITE to move, ",
    "CHECK\n",
    "no check\n",
    "depth: %d",
    "MATE, %d-%d\n",
    "STALEMATE, 0.5-0.5\n",
    "DRAW, 0.5-0.5 (%s)\n",
    "the game history is full (%d half-moves): no further move is possible, left are -1=take back, "
    "-2, -3, -4\n",
    "BP BR BB BN BQ BK    WK WQ WN WB WR WP ",
    "KQNBR",
    "sach: %s%s%s (see sach --help)\n",
    "sach: the game could not be written to %s: %s\n",
    "%s: the search depth is too large, at most %d\n",
    "%s: the search depth is too small, at least %d\n",
    "sach: writing to standard output failed: %s\n",
    "sach: could not write the game to %s: %s\n",
    "the option needs a value",
    "unknown option",
    "extra argument",
    "only one of --fen, --position and --load may give the start",
    "--load takes FILE or FILE:N with N from 1",
    "option given twice",
    "--engine takes white, black or both (biely, cierny, oba)",
    "the time per move must be a positive number of seconds, at most 86400",
    "the depth must be a whole number from %d to %d",
    "empty file name",
    "--clock takes MINUTES+SECONDS, e.g. 5+3 (at most 600+600)",
    "empty name",
    "the number of threads must be a whole number from 1 to %d",
    "the --elo strength must be a whole number from %d to %d",
    "--clock applies only with --play",
    "--name applies only with --play",
    "--play takes --engine white or black",
    "--lang takes sk or en",
    "sach: too little memory for the search\n",
    "sach: too little memory or system resources: %d of %d search threads\n",
    "sach: no thread for the timer: the search keeps the time per move itself\n",
    "usage: sach [--fen FEN | --position FILE | --load FILE[:N]] [--depth N]\n"
    "            [--pgn FILE] [--engine SIDE] [--time SECONDS] [--threads N]\n"
    "            [--standard] [--strong] [--book FILE] [--elo N]\n"
    "            [--play [--clock M+S] [--name NAME] [--no-book]] [--lang sk|en]\n"
    "\n"
    "Chess in a text terminal. Without options the game starts from the file\n"
    "position.txt in the current directory if there is one, else from the start.\n"
    "\n"
    "  --standard        standard chess: castling (O-O, O-O-O) and draws by\n"
    "                    repetition, the fifty-move rule and insufficient material;\n"
    "                    without it the program's own rules (no castling, stalemate\n"
    "                    the only draw)\n"
    "  --fen FEN         start from the FEN position (its castling field only with\n"
    "                    --standard; a right without king and rook at home is\n"
    "                    refused)\n"
    "  --position FILE   start from the position in FILE in the position.txt format\n"
    "                    (with --standard castling where king and rook are at home)\n"
    "  --depth N         the engine's search depth from -20 to 20 (else the file's\n"
    "                    depth, or 5)\n"
    "  --load FILE[:N]   goes on with the game in the PGN FILE (its N-th game)\n"
    "  --pgn FILE        writes the game to FILE as PGN when the program ends\n"
    "  --engine SIDE     the engine moves by itself for white (biely), black\n"
    "                    (cierny) or both (oba)\n"
    "  --time SECONDS    the engine's longest time per move (e.g. 2.5), at most\n"
    "                    86400\n"
    "  --threads N       search threads (by default one per available core); the\n"
    "                    engine's moves, scores and lines do not depend on it\n"
    "  --strong          the strong engine (transposition table, pruning, several\n"
    "                    threads at once) to --depth or for --time; with several\n"
    "                    threads its moves may differ between runs\n"
    "  --book FILE       the engine moves from the Polyglot opening book while it\n"
    "                    has a move (at random by the moves' weights)\n"
    "  --elo N           the strong engine weakened to the strength N (1000 to 2300,\n"
    "                    on Stockfish's UCI_Elo scale): fewer nodes, now and then a\n"
    "                    worse move\n"
    "  --play            the player's view: standard chess against the strong\n"
    "                    engine, a board with coordinates and moves in short\n"
    "                    notation for a screen of 80x24; the engine plays Black\n"
    "                    (--engine white: White)\n"
    "  --clock M+S       clocks for --play: M minutes for the game and S seconds\n"
    "                    a move (e.g. 5+3)\n"
    "  --name NAME       the player's name in the PGN of --play (else Player)\n"
    "  --no-book         --play without an opening book (else gnuchess-book's)\n"
    "  --lang sk|en      the language of the texts (sk by default)\n"
    "  --help            prints this help\n"
    "  --version         prints the version\n",
};

// The enumerators have no explicit values, so they count up from 0 and kCount, standing last,
// equals the number of real names. A new name has to go before kCount, and its text at the same
// place in both tables; added after kCount it would not be counted here. The cast is needed
// because an enum class does not convert to a number by itself, and std::size_t is the type
// std::size returns, so the checks below compare like with like.
constexpr auto kTexts = static_cast<std::size_t>(Text::kCount);
// The table is declared without a length, so its size is the number of texts actually written.
// Giving it the bound kTexts instead would defeat this check: a missing text would then compile as
// a null pointer at the end of the table. As it stands, a name added without its Slovak text, or
// two texts merged by a lost comma, stops the build rather than letting a lookup run past the end.
static_assert(std::size(kSlovak) == kTexts, "a Slovak text for every name");
// Equal length does not prove equal order. Swapping kHint and kNoHint in one table would still
// compile, yet the caller of kNoHint would then print a format that wants two strings and a number
// it never passed, which is undefined behaviour in printf. A lost comma together with one surplus
// text also keeps the count right. After moving or inserting entries, compare the order with the
// enum by hand, group by group; the group comments inside the tables follow those of the enum.
static_assert(std::size(kEnglish) == kTexts, "an English text for every name");

}  // namespace

// Takes the language as a parameter and leaves consoleLanguage alone, so both wordings of one name
// can be fetched side by side without switching the console. Formats come back as they are, with
// nothing filled in: the caller supplies the arguments, and a doubled percent sign, as in the book
// move's weight, turns into a single one only when the text goes through printf.
const char* textIn(Language language, Text t) {
  // English is the only language tested for, so any other value of Language gets Slovak; a third
  // language would need its own table, its own length check and a branch here, or it would quietly
  // show Slovak. For example, kScore is the ninth name and so has the number 8, which selects
  // "score: %s (depth %d, %s)" or "hodnotenie: %s (hlbka %d, %s)". The index is not checked: t
  // must be a real name, since kCount would read one place past the end of the table.
  return (language == Language::kEnglish ? kEnglish : kSlovak)[static_cast<std::size_t>(t)];
}

// The short form for ordinary output, where the console's language is the one wanted. Each call
// costs one comparison and one array read, so there is no need to keep the pointer, and asking
// again is what makes a change of language show. When the result is used as a printf format, the
// compiler cannot match the arguments against it as it does with a literal, so check their number,
// types and order against the entry in both tables.
const char* tr(Text t) { return textIn(consoleLanguage, t); }

}  // namespace sach
