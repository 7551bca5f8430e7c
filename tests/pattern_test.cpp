// Patterns: the three formats read as the common readers read them, every refusal with its
// place, RLE written and read back, the named patterns as they behave, and placement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if NOISELIFE_ZLIB
#include <zlib.h>
#endif

#include "gzip.h"
#include "life.h"
#include "test_world.h"
#include "pattern.h"

// A pattern's cells as rows of . and O, for comparing at a glance.
static std::string Rows(const Pattern& pattern) {
    // Each row ends in a newline, the last one too, so a pattern without rows gives "" and dead
    // cells at a row's end still show as dots.
    std::string rows;
    for (std::int32_t y = 0; y < pattern.height; ++y) {
        for (std::int32_t x = 0; x < pattern.width; ++x) rows += pattern.At(x, y) ? 'O' : '.';
        rows += '\n';
    }
    return rows;
}

// Reads text that the test takes to be a valid pattern. A refusal is recorded as a failure with
// its line and column, but the caller then goes on with an empty pattern, so its own comparisons
// fail too instead of touching an empty optional. ASSERT cannot be used here, as it returns no
// value.
static Pattern Read(std::string_view text) {
    PatternError error;
    std::optional<Pattern> pattern = ReadPattern(text, error);
    EXPECT_TRUE(pattern) << text << "\n-> line " << error.line << ", column " << error.column << ": " << error.what;
    return pattern.value_or(Pattern{});
}

TEST(Patterns, EachFormatReadsAsTheCommonReadersDo) {
    // The rows expected are those of the smallest box round the live cells, whatever size the
    // header gives or wherever the coordinates lie.
    struct Case { std::string_view text, rows; };
    const std::string_view glider = ".O.\n..O\nOOO\n";
    // In the case of two blocks with one left of the other, the live cells are at x 7 and 8 on row
    // -3 and at x 1 on row -1. The box therefore starts at 1, -3 and is 8 wide and 3 high, and the
    // first row's cells land at 7 - 1 = 6 and 8 - 1 = 7.
    for (Case c : {
             // Here b is a dead cell, o a live one, a number repeats what follows it and $ ends
             // the row. So bo, 2bo and 3o give .O, ..O and OOO, and the first row is filled out to
             // the width of 3.
             Case{"x = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n", glider},
             Case{"#N Glider\n#C any bytes \xff\x01 here\nx=3,y=3\nbo$2bo$3o!", glider},
             Case{"x = 3, y = 3\r\nbo$2b\r\no$3o!\r\n", glider},               // CR LF, a row across lines
             Case{"x = 3, y = 3\nbo$2bo$3o", glider},                          // no !
             Case{"x = 3, y = 3\nbo$2bo$3o!junk after\nmore", glider},          // after ! is ignored
             Case{"x = 5, y = 5\n2$2bo2$o!", "..O\n...\nO..\n"},                // runs of rows; trimmed to the cells
             Case{"x = 5, y = 2\n5o$!", "OOOOO\n"},                           // a trailing $ with no cell after it
             Case{"x = 3, y = 1\n0o!", "O\n"},                                  // a count of 0 reads as 1
             Case{"!Name: Glider\n.O.\n..O\nOOO\n", glider},
             Case{"!Name: Glider\r\n.O.\r\n..O  \r\nOOO\r\n", glider},          // CR LF and trailing spaces
             Case{".O\n\nO.\n", ".O\n..\nO.\n"},                                // an empty row
             Case{"#Life 1.06\n0 -1\n1 0\n-1 1\n0 1\n1 1\n", glider},
             Case{"#Life 1.06\r\n 5   7 \r\n", "O\n"},
             Case{"\xEF\xBB\xBFx = 1, y = 1\no!", "O\n"},                       // a byte-order mark
             Case{"x = 0, y = 0\n!", ""},                                      // empty, but a pattern
             Case{"x = 3, y = 3\rbo$2bo$\r3o!\r", glider},                       // CR alone ends lines
             Case{"!Name: Glider\r.O.\r..O\rOOO\r", glider},
             Case{"#Life 1.06\r0 -1\r1 0\r-1 1\r0 1\r1 1\r", glider},
             Case{"x = 3, y = 3\r\n\r\nbo$2bo$3o!", glider},                     // CR LF, then an empty line
             Case{"x = 3, y = 3, rule = B3S23\nbo$2bo$3o!", glider},
             Case{"#Life 1.05\n#D a glider\n#N\n#P -1 -1\n.*.\n..*\n***\n", glider},
             Case{"#Life 1.05\r\n#P 0 0\r\n*\r\n#P 2 2\r\n*..\r\n", "O..\n...\n..O\n"},  // two blocks
             Case{"#Life 1.05\n*.\n\n.*\n", "O.\n.O\n"},                           // no #P: at 0, 0
             Case{"#Life 1.05\n#P 5 -3\n..**\n#P 1 -1\n*\n", "......OO\n........\nO.......\n"},  // a block left of another
             Case{"#Life 1.05\n#D Acorn\n#P\n.*\n*.\n", ".O\nO.\n"},                             // a bare #P: at 0, 0
             Case{"#MCell 4.20\n#GAME Life\n#RULE 23/3\n#D a glider\n#L .A$..A$3A\n", glider},
             Case{"#MCell 2.0\r\n#L .A$.\r\n#L .A$3A\r\n#SPEED 0\r\n", glider},                 // #L lines go on from each other
             Case{"#MCell 2.0\n#L 3.A2$A\n", "...O\n....\nO...\n"},
         }) {
        // Comparing rows checks the width and height along with the cells, since a box one column
        // too wide would show an extra dot in each row.
        EXPECT_EQ(Rows(Read(c.text)), c.rows) << c.text;
    }
}

// The project's own pattern files, which the fuzzer starts from, each as it should read.
TEST(Patterns, TheProjectsPatternFilesRead) {
#if !defined(NOISELIFE_PATTERN_FILES)
    GTEST_SKIP() << "the source tree is not at hand";
#else
    // Counted so that an empty folder fails the test at the end instead of passing with nothing
    // read.
    std::int32_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(NOISELIFE_PATTERN_FILES)) {
        // Binary mode keeps carriage returns and compressed bytes as they are on disk.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, why;
        // Expands the text in place, and leaves it alone if it is not gzip. The assertion ends the
        // test at the first file that cannot be expanded, before Read sees its bytes.
        ASSERT_TRUE(ExpandIfGzip(text, largestPatternBytes, why)) << entry.path() << ": " << why;
        Pattern pattern = Read(text);
        EXPECT_GT(pattern.width, 0) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0) << "no pattern files found";
    // The built-in gun and the one in gun.rle must be the same cells. Only the rows are compared,
    // so the two may differ in comments or in how their runs are written.
    EXPECT_EQ(Rows(Read(FindNamedPattern("gosperglidergun")->rle)),
              Rows(Read([] {
                  std::ifstream in(std::string(NOISELIFE_PATTERN_FILES) + "/gun.rle");
                  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
              }())));
#endif
}

TEST(Patterns, AHeaderNamesItsRule) {
    // A Rule takes its births first and its survivals second, so B36/S23 is 36 and then 23.
    EXPECT_EQ(Read("x = 1, y = 1, rule = B36/S23\no!").rule, (Rule{RuleCounts("36"), RuleCounts("23")}));
    EXPECT_EQ(Read("x = 1, y = 1, rule = HighLife\no!").rule, (Rule{RuleCounts("36"), RuleCounts("23")}));
    // Without the letters B and S the order is turned round: 23/3 means survival on 2 or 3 and
    // birth on 3, which is Conway's rule.
    EXPECT_EQ(Read("x = 1, y = 1, rule = 23/3\no!").rule, conwayRule);
    // Text that names no rule leaves the rule empty rather than set to Conway's, so a caller can
    // tell the two apart.
    EXPECT_FALSE(Read("x = 1, y = 1\no!").rule);
    EXPECT_FALSE(Read(".O\n").rule);
    // Life 1.05's #R is survivals/births, and #N Conway's.
    EXPECT_EQ(Read("#Life 1.05\n#R 23/36\n*\n").rule, (Rule{RuleCounts("36"), RuleCounts("23")}));
    // A bare #N is enough to set the rule, unlike the next case but one, where no line speaks of a
    // rule and none is set.
    EXPECT_EQ(Read("#Life 1.05\n#N\n*\n").rule, conwayRule);
    EXPECT_EQ(Read("#Life 1.05\n#R B234\n*\n").rule, (Rule{RuleCounts("234"), 0}));  // births alone
    EXPECT_FALSE(Read("#Life 1.05\n*\n").rule);
    // A grid after the rule names the world: wrapping (T) or dead-edged (P), in either case.
    struct Case { std::string_view text; std::optional<WorldShape> shape; };
    // The comma inside a grid such as P320,240 must not be taken for the one that ends the rule,
    // so one case has another header field after it. The case with no grid expects no shape at
    // all, not a default one.
    for (const Case& c : {Case{"x = 1, y = 1, rule = B3/S23:T72,48\no!", WorldShape{Edges::Wrap, 72, 48}},
                          Case{"x = 1, y = 1, rule = B25678/S5678:t20,20\no!", WorldShape{Edges::Wrap, 20, 20}},
                          Case{"x = 1, y = 1, rule = B3/S23:P320,240, extra = 1\no!", WorldShape{Edges::Dead, 320, 240}},
                          Case{"x = 1, y = 1, rule = B3/S23\no!", std::nullopt},
                          Case{"#Life 1.05\n#R 23/3:T16,16\n*\n", WorldShape{Edges::Wrap, 16, 16}},
                          // MCell's board and wrap
                          Case{"#MCell 4.20\n#GAME Life\n#RULE 23/3\n#BOARD 100x80\n#WRAP 1\n#L A\n", WorldShape{Edges::Wrap, 100, 80}},
                          Case{"#MCell 4.20\n#RULE 23/3\n#BOARD 100x80\n#WRAP 0\n#L A\n", WorldShape{Edges::Dead, 100, 80}}}) {
        Pattern pattern = Read(c.text);
        EXPECT_EQ(pattern.shape, c.shape) << c.text;
        // Naming a grid must not cost the pattern its rule, so every case here has one.
        EXPECT_TRUE(pattern.rule) << c.text;
    }
    // The grid's suffix is cut off before the rule is read, which leaves the births and survivals
    // as they would be without it.
    EXPECT_EQ(Read("x = 1, y = 1, rule = B25678/S5678:T20,20\no!").rule, (Rule{RuleCounts("25678"), RuleCounts("5678")}));
}

// A file's bytes that a refusal quotes reach no terminal as they are: an escape sequence in
// any field is shown as \x1b and the rest, never obeyed.
TEST(Patterns, RefusalsQuoteNoControlBytes) {
    // Both control bytes in this string, 0x1b and 0x07, are below 0x20, so either one passed on as
    // it is would trip the check below.
    const std::string_view hostile = "\x1b]0;x\x07\x1b[2J";
    // The string goes into a different place in each text: the value of x after a digit, the rule,
    // the value of x alone, the cells after a comment, and a row of plain text. Each place has a
    // refusal that quotes it.
    for (std::string text : {"x = 3" + std::string(hostile) + ", y = 3\no!", "x = 3, y = 3, rule = B3" + std::string(hostile) + "\no!",
                             "x = " + std::string(hostile) + ", y = 3\no!", "#C" + std::string(hostile) + "\nx = 3, y = 3\n2" + std::string(hostile) + "!",
                             ".O.\n" + std::string(hostile) + "\n"}) {
        PatternError error;
        EXPECT_FALSE(ReadPattern(text, error));
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
        // negative and count as less than 0x20.
        for (char c : error.what) ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << error.what;
        // The byte has to be shown in its escaped form; a message that just dropped it would pass
        // the loop above but not this.
        EXPECT_NE(error.what.find("\\x1b"), std::string::npos) << error.what;
    }
}

TEST(Patterns, RefusalsSayWhatAndWhere) {
    // Lines and columns count from 1. A 0 means the refusal points at no single place: an empty
    // text has neither, while a size too large for any world may name its line but no column.
    struct Case { std::string_view text; std::int32_t line, column; std::string_view says; };
    // Sizes come from the span of the coordinates, both ends included: cells at -9000 and 9000
    // make 9000 + 9000 + 1 = 18001 columns. State letters run from A for 1 to X for 24, and a p
    // before a letter adds 24, so pA is state 25.
    for (Case c : {
             // The column is that of the character which cannot be taken, not of the count before
             // it. In bo$2bo$3z! the 3 is at column 8 and the z at 9, so 9 is expected.
             Case{"", 0, 0, "empty"},
             Case{"\n  \n", 0, 0, "empty"},
             Case{"x = 3, y = 3\nbo$2bo$3z!", 2, 9, "'z' is not part of RLE's cells"},
             Case{"x = 3, y = 3\nbo$2bo$3\x01!", 2, 9, "'\\x01' is not part of"},
             Case{"x = 3, y = 3\nbo$2bo$2B!", 2, 9, "a cell of state 2, which the rule B3/S23 does not have"},
             Case{"x = 3, y = 3\nbo$pA!", 2, 4, "a cell of state 25"},
             Case{"x = 3, y = 3, rule = B2/S/3\nABC!", 2, 3, "state 3, which the rule B2/S/3 does not have: its states run from 0 to 2"},
             Case{"x = 3, y = 3, rule = B2/S/32\nApZ!", 2, 2, "'p' must be followed by a state's letter"},
             Case{"x = 3, y = 3, rule = B2/S/40\nA!", 1, 14, "the rule 'B2/S/40' has too many states: a Generations rule has from 3 to 32"},
             Case{"x = 2, y = 3\nbo$2bo!", 2, 6, "beyond the header's x = 2"},
             Case{"x = 3, y = 1\nbo$o!", 2, 4, "below the header's y = 1"},
             Case{"x = 3, y = 3\n99999999999o!", 2, 12, "beyond the header's x = 3"},
             Case{"x = 3, y = 3\n99999999999$o!", 2, 13, "below the header's y = 3"},
             Case{"x = -3, y = 3\no!", 1, 1, "x = '-3' is not a size"},
             Case{"x = 3\no!", 1, 1, "no y = size"},
             Case{"x = , y = 3\no!", 1, 1, "x = '' is not a size"},
             Case{"x = 99999999999, y = 3\no!", 1, 1, "not a size"},
             Case{"x = 20000, y = 3\no!", 1, 0, "20000 x 3 cells, larger than any world"},
             Case{"x = 16384, y = 16384\no!", 1, 0, "larger than any world"},
             Case{"x = 3, y = 3, rule = garbage\no!", 1, 14, "unknown rule 'garbage'"},
             Case{"x = 3, y = 3, rule = B03/S23\no!", 1, 14, "has B0"},
             Case{"#C only comments\nbo$2bo$3o!", 2, 1, "expected RLE's header"},
             Case{".O.\n..X\n", 2, 3, "'X' is not a cell"},
             Case{"#Life 1.06\n0 0\n1 x\n", 3, 1, "two whole numbers"},
             Case{"#Life 1.06\n0 0 0\n", 2, 1, "two whole numbers"},
             Case{"#Life 1.06\n-9000 0\n9000 0\n", 3, 0, "18001 x 1 cells, larger than any world"},
             Case{"#Life 1.06\n99999999999 0\n", 2, 1, "two whole numbers"},
             Case{"#Life 1.04\n*\n", 1, 1, "only Life 1.05 and 1.06"},
             Case{"#Life 1.05\n#P 0\n*\n", 2, 1, "#P and a block's x and y"},
             Case{"#Life 1.05\n#P 0 0\n*x\n", 3, 2, "'x' is not a cell"},
             Case{"#Life 1.05\n#P -9000 0\n*\n#P 9000 0\n*\n", 5, 0, "18001 x 1 cells, larger than any world"},
             Case{"#Life 1.05\n#R 23/nonsense\n*\n", 2, 3, "unknown rule '23/nonsense'"},
             Case{"#C first\n#Life 1.05\n*\n", 2, 1, "#Life 1.05 must be the first line"},
             Case{"hello\n", 1, 1, "not a pattern"},
             Case{"#MCell 4.20\n#GAME Weighted Life\n#L A\n", 2, 7, "the game 'Weighted Life' is not one this program runs"},
             Case{"#MCell 4.20\n#GAME Generations\n#RULE 23/3\n#L A\n", 3, 7, "is not a Generations rule"},
             Case{"#MCell 4.20\n#GAME Life\n#RULE 2/34/5\n#L A\n", 3, 7, "only #GAME Generations rules have"},
             Case{"#MCell 4.20\n#L A.AB\n", 2, 7, "a cell of state 2, which the rule B3/S23 does not have"},
             Case{"#MCell 4.20\n#GAME Generations\n#RULE 2/34/5\n#L A.E\n", 4, 6, "state 5"},
             // The game and the rule the headers end with are the pattern's.
             Case{"#MCell 4.20\n#GAME Generations\n#RULE 2/34/5\n#L AB\n#GAME Life\n#RULE 23/3\n", 4, 5, "a cell of state 2, which the rule B3/S23 does not have"},
             Case{"#MCell 4.20\n#GAME Generations\n#RULE 2/34/5\n#L A\n#GAME Life\n", 3, 7, "only #GAME Generations rules have"},
             Case{"#MCell 4.20\n#L A%\n", 2, 5, "'%' is not part of MCell's cells"},
             Case{"#MCell 4.20\n#BOARD 5x5\n#L A\n", 2, 8, "the board '5x5' is not a world's size"},
             Case{"#MCell 4.20\n#BOARD 100\n#L A\n", 2, 8, "the board '100' is not"},
             Case{"#MCell 4.20\n#RULE 23/x\n#L A\n", 2, 7, "unknown rule '23/x'"},
             Case{"#MCell 4.20\nA\n", 2, 1, "expected an MCell line"},
             Case{"#MCell 4.20\n#L 99999$A\n", 0, 0, "larger than any world"},
             Case{"#C first\n#MCell 4.20\n#L A\n", 2, 1, "#MCell must be the first line"},
             Case{"[M2] (any 1.0)\n#R B3/S23\n", 1, 1, "a macrocell file"},
             Case{"#C a comment\n#N a name\n", 0, 0, "only # lines"},
             // Grids that are no finite world, or not one of the two kinds, or of no world's size.
             Case{"x = 3, y = 3, rule = B3/S23:T0,68\no!", 1, 14, "the rule 'B3/S23:T0,68' names a grid this program does not make"},
             Case{"x = 3, y = 3, rule = B3/S23:T72, extra = 1\no!", 1, 14, "'B3/S23:T72' names a grid"},
             Case{"x = 3, y = 3, rule = B3/S23:T72,4, extra = 1\no!", 1, 14, "'B3/S23:T72,4' names a grid"},
             Case{"x = 3, y = 3, rule = B3/S23:T30+5,20\no!", 1, 14, "'B3/S23:T30+5,20' names a grid"},
             Case{"x = 3, y = 3, rule = B3/S23:K40*,20\no!", 1, 14, "'B3/S23:K40*,20' names a grid"},
             Case{"x = 3, y = 3, rule = B3/S23:S30\no!", 1, 14, "'B3/S23:S30' names a grid"},
             Case{"x = 3, y = 3, rule = B3/S23:P16384,16384\no!", 1, 14, "at most 33177600 cells"},
             Case{"x = 3, y = 3, rule = B3/S23:T,\no!", 1, 14, "names a grid"},
         }) {
        // A new error for every case, so that no line, column or message from the case before can
        // make this one pass.
        PatternError error;
        EXPECT_FALSE(ReadPattern(c.text, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.column, c.column) << c.text;
        // Only a part of the message is looked for, so the wording round it can change without
        // touching the table.
        EXPECT_NE(error.what.find(c.says), std::string::npos) << c.text << "\n-> " << error.what;
    }
    PatternError error;
    // One byte past the limit must be refused for its size. The megabytes in the message tell this
    // refusal from the one for a row wider than any world.
    EXPECT_FALSE(ReadPattern(std::string(largestPatternBytes + 1, '.'), error));
    EXPECT_NE(error.what.find(std::to_string(largestPatternMegabytes) + " MB"), std::string::npos);
}

#if NOISELIFE_ZLIB
// `text` as gzip writes it, header and checksum included.
static std::string Gzipped(std::string_view text) {
    // The braces zero the structure, which leaves its allocator pointers null; zlib then uses its
    // own allocators.
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the most bytes this input can need, so a single call with Z_FINISH can
    // reach the end of the stream. It has to be asked after deflateInit2, as the answer depends on
    // those settings.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    // zlib declares its input pointer without const, but deflate only reads through it, so the
    // cast changes nothing in the text.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer down from the upper bound to the bytes written; otherwise zero bytes would
    // follow the gzip trailer.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A gzip'd file reads as the text it holds; one that would expand past the limit is stopped
// as it expands, and one cut short or damaged is said to be.
TEST(Patterns, GzipFilesReadAsTheTextTheyHold) {
    const std::string rle = "x = 3, y = 3, rule = B36/S23\nbo$2bo$3o!\n";
    std::string bytes = Gzipped(rle), why;
    ASSERT_TRUE(IsGzip(bytes));
    ASSERT_TRUE(ExpandIfGzip(bytes, largestPatternBytes, why)) << why;
    EXPECT_EQ(bytes, rle);
    std::string plain = rle;  // anything else is left as it is
    ASSERT_TRUE(ExpandIfGzip(plain, largestPatternBytes, why));
    EXPECT_EQ(plain, rle);

    // Exactly the limit is taken; a byte more is not.
    const std::string full(1 << 20, 'b');
    // 1 << 20 is 1048576 bytes, and the added o makes 1048577, so the pair stands on either side
    // of the limit passed below.
    std::string atLimit = Gzipped(full), overLimit = Gzipped(full + "o");
    EXPECT_TRUE(ExpandIfGzip(atLimit, full.size(), why)) << why;
    // The size is checked as well as the success, so a text quietly cut at the limit would not do.
    EXPECT_EQ(atLimit.size(), full.size());
    EXPECT_FALSE(ExpandIfGzip(overLimit, full.size(), why));
    EXPECT_NE(why.find("expands to more than 1 MB"), std::string::npos) << why;

    struct Case { std::string bytes; std::string_view says; };
    const std::string whole = Gzipped(rle);
    std::string damaged = whole;
    // A gzip file ends in eight bytes, four of checksum and then four of length, so the sixth from
    // the end is the checksum's third byte. The length stays right, and the compressed data too,
    // so only the checksum can give the damage away.
    damaged[damaged.size() - 6] ^= 0x20;  // the checksum no longer matches
    // Two bytes are just enough to be known as gzip, with the rest of the header cut off. In the
    // last case the third byte names compression method 9, where gzip files use 8 for deflate.
    for (const Case& c : {Case{whole.substr(0, whole.size() / 2), "cut short"},
                          Case{whole.substr(0, 2), "cut short"},
                          Case{damaged, "damaged"},
                          Case{std::string("\x1f\x8b\x09garbage"), "damaged"}}) {
        // A copy, because ExpandIfGzip writes its result over the string it is given and the case
        // is const.
        std::string text = c.bytes;
        EXPECT_FALSE(ExpandIfGzip(text, largestPatternBytes, why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

// A bomb: a small file that expands to twice the limit and more is stopped as it passes the
// limit.
TEST(Patterns, AGzipBombStopsAtTheLimit) {
    z_stream stream{};
    // Level 1, the fastest, is enough here: one repeated character shrinks well at any level that
    // compresses.
    ASSERT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // These are 16 MiB of the character 0, not of zero bytes.
    const std::string zeros(1 << 24, '0');
    std::string bomb(1 << 24, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(bomb.data());
    stream.avail_out = static_cast<uInt>(bomb.size());
    // The division rounds down, so the extra piece is what takes the total past twice the limit.
    // If the limit were 40 MiB, 80 / 16 + 1 = 6 pieces would make 96 MiB.
    const int pieces = static_cast<int>(2 * largestPatternBytes / zeros.size()) + 1;
    // The same buffer is fed in again for every piece, so the whole expanded text is never in
    // memory. Only the last call passes Z_FINISH, which writes the trailer and gives Z_STREAM_END;
    // the earlier ones give Z_OK.
    for (int i = 0; i < pieces; ++i) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        ASSERT_EQ(deflate(&stream, i == pieces - 1 ? Z_FINISH : Z_NO_FLUSH), i == pieces - 1 ? Z_STREAM_END : Z_OK);
    }
    bomb.resize(stream.total_out);
    deflateEnd(&stream);
    // Shows that the compressed file is itself below 1 MiB, so the refusal that follows comes from
    // what it expands to.
    ASSERT_LT(bomb.size(), std::size_t{1} << 20);
    std::string why;
    EXPECT_FALSE(ExpandIfGzip(bomb, largestPatternBytes, why));
    EXPECT_NE(why.find("expands to more than " + std::to_string(largestPatternMegabytes) + " MB"), std::string::npos) << why;
}
#endif

// The program reads back what it writes, the largest world's worst case included: cells
// alternating along every row, so that each takes a byte of its own.
TEST(Patterns, TheLargestWorldsRleIsReadBack) {
    Pattern striped;
    // 7680 x 4320 is 33177600 cells, the very number that the refusal of too large a grid gives as
    // the most.
    striped.width = 7680, striped.height = 4320;
    // Each hex 5 is 0101 in binary, so every second bit is set from bit 0 on. That makes the even
    // columns live, as the check at the end of the test expects.
    striped.bits.assign(static_cast<std::size_t>(striped.RowWords()) * static_cast<std::size_t>(striped.height), 0x5555555555555555u);
    const std::string rle = WriteRle(striped, conwayRule, {"Made with noiselife", "Generation 123456789", "Seed 4294967295"});
    // Each row takes 7679 letters and a $ or !, so 4320 rows take 33177600 characters. That alone
    // is under 32 MiB, which is 33554432, but line breaks after at most 70 characters add over
    // 473000 more and carry it past.
    EXPECT_GT(rle.size(), std::size_t{32} << 20);
    // This ties the reader's limit to the writer: a larger world or a longer header must still
    // fit, or the program would refuse its own file.
    EXPECT_LE(rle.size(), largestPatternBytes);
    PatternError error;
    std::optional<Pattern> back = ReadPattern(rle, error);
    ASSERT_TRUE(back) << error.what;
    EXPECT_EQ(back->width, 7679);  // the last cell of each row is dead, so the box ends before it
    EXPECT_EQ(back->height, striped.height);
    // Samples the first, a middle and the last row, and both ends of each, where a slip in the run
    // or line breaking would have added up.
    for (std::int32_t y : {0, 2159, 4319})
        for (std::int32_t x : {0, 1, 7677, 7678}) EXPECT_EQ(back->At(x, y), x % 2 == 0) << x << "," << y;
}

TEST(Patterns, WrittenAsRleAndReadBackTheSame) {
    // A fixed seed, so that a failure comes back the same on the next run.
    std::mt19937_64 random(3);
    std::vector<Pattern> patterns;
    for (const NamedPattern& named : namedPatterns) patterns.push_back(Read(named.rle));
    // 64 and 65 lie on either side of a 64-bit word's edge, where packed rows are easiest to get
    // wrong. Sizes below the smallest side a world can have are raised to it.
    for (std::int32_t size : {1, 7, 64, 65, 200}) {
        // The size comes first and the grids after it, and only then are cells set, since the
        // grids are made for the size in force.
        ASSERT_TRUE(SetWorldSize(std::max(size, smallestWorldSide), std::max(size / 2, smallestWorldSide)));
        ASSERT_TRUE(CreateGrids());
        for (std::int32_t y = 0; y < world.Height(); ++y)
            for (std::int32_t x = 0; x < world.Width(); ++x) world.SetCell(world.Cells(), x, y, random() % 3 == 0);
        patterns.push_back(WorldPattern(world));
    }
    // A rule other than Conway's, so the one read back must have come from the header and not from
    // a default.
    const Rule highLife{RuleCounts("36"), RuleCounts("23")};
    for (const Pattern& pattern : patterns) {
        std::string rle = WriteRle(pattern, highLife, {"made here", "generation 7"});
        // Steps from one newline to the next to measure each line without its newline. The walk
        // relies on the text ending in a newline.
        for (std::size_t start = 0, end; start < rle.size(); start = end + 1) {
            end = rle.find('\n', start);
            EXPECT_LE(end - start, 70u) << rle;
        }
        Pattern back = Read(rle);
        EXPECT_EQ(Rows(back), Rows(pattern)) << rle;
        EXPECT_EQ(back.rule, highLife);
    }
    // Relies on the glider being first in the table of named patterns. Dead cells at a row's end
    // are not written: the first row is bo, not bob.
    EXPECT_EQ(WriteRle(Read(namedPatterns[0].rle), conwayRule, {"a glider"}),
              "#C a glider\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n");
    // The world is shared with the other tests, so its default size is put back.
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
}

// A Generations pattern's dying cells, read from RLE and MCell as the collections write them
// (A live, B and on dying, pA and on past 24) and written back the same.
TEST(Patterns, GenerationsCellsKeepTheirStates) {
    // One character for each state, so rows stay aligned: 0 to 9 and then a to v cover states 0 to
    // 31, all that a rule of 32 states has.
    auto states = [](const Pattern& pattern) {
        std::string rows;
        for (std::int32_t y = 0; y < pattern.height; ++y, rows += '\n')
            for (std::int32_t x = 0; x < pattern.width; ++x) rows += "0123456789abcdefghijklmnopqrstuv"[pattern.State(x, y)];
        return rows;
    };
    struct Case { std::string_view text; std::string_view states; Rule rule; };
    // In pAApF the cells are 24 + 1 = 25, then 1, then 24 + 6 = 30, shown as p, 1 and u. The p in
    // the text is a prefix, while the p in the expected row is the digit for 25.
    for (Case c : {Case{"x = 4, y = 2, rule = 345/2/4\n.AB$C2A!", "012\n311\n", {RuleCounts("2"), RuleCounts("345"), 4}},
                   Case{"x = 3, y = 1, rule = B2/S/32\npAApF!", "p1u\n", {RuleCounts("2"), 0, 32}},
                   Case{"x = 2, y = 2, rule = B2/S/3\n2B$bo!", "22\n01\n", {RuleCounts("2"), 0, 3}},
                   Case{"#MCell 4.20\n#GAME Generations\n#RULE 2367/3457/5\n#L .AD$B\n", "014\n200\n",
                        {RuleCounts("3457"), RuleCounts("2367"), 5}}}) {
        Pattern pattern = Read(c.text);
        EXPECT_EQ(states(pattern), c.states) << c.text;
        ASSERT_EQ(pattern.rule, c.rule) << c.text;
        // Writes the pattern out as RLE whichever format it came from, so the MCell case also
        // checks that its states survive the change of format.
        Pattern back = Read(WriteRle(pattern, c.rule));
        EXPECT_EQ(states(back), c.states) << WriteRle(pattern, c.rule);
    }
    // The old order 345/2/4 is written back as births, survivals and the number of states. The
    // header's x is 3, the width of the box, and not the 4 that was read.
    EXPECT_EQ(WriteRle(Read("x = 4, y = 2, rule = 345/2/4\n.AB$C2A!"), Rule{RuleCounts("2"), RuleCounts("345"), 4}),
              "x = 3, y = 2, rule = B2/S345/4\n.AB$C2A!\n");
    // Dying cells alone still make the box, and a world's dying cells come out and go back in.
    EXPECT_EQ(states(Read("x = 5, y = 3, rule = B2/S/3\n$2.B!")), "2\n");
    // With 30 states the cells run from 0 to 29, so some need the two-letter form that starts at
    // 25.
    const Rule rule{RuleCounts("2"), RuleCounts("3"), 30};
    ASSERT_TRUE(SetWorldSize(70, 20));
    ASSERT_TRUE(world.SetRule(rule));
    ASSERT_TRUE(CreateGrids());
    std::mt19937 random(5);
    for (std::int32_t y = 0; y < world.Height(); ++y)
        for (std::int32_t x = 0; x < world.Width(); ++x) world.PutState(x, y, random() % 2 ? static_cast<std::int32_t>(random() % 30) : 0);
    // Puts a cell of the highest state in the bottom right corner, so the pattern's box is sure to
    // reach the right and bottom edges. The offsets in the comparison below are measured from
    // those edges.
    world.PutState(69, 19, 29);
    const Pattern all = WorldPattern(world);
    const Pattern back = Read(WriteRle(all, rule));
    EXPECT_EQ(states(back), states(all));
    // Empties the world, so that what is compared afterwards can only have come from PlacePattern.
    world.Clear();
    ASSERT_TRUE(PlacePattern(world, back, 35, 10));
    for (std::int32_t y = 0; y < world.Height(); ++y)
        for (std::int32_t x = 0; x < world.Width(); ++x) ASSERT_EQ(world.CellState(x, y), back.State(x - (70 - back.width), y - (20 - back.height)));
    // The rule is put back as well as the size, since tests that follow step the same world under
    // Conway's rule.
    world.SetRule(conwayRule);
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
}

// Each named pattern as it is known to behave, run without noise on a world that leaves it room.
static void StepPlain() {
    // Starts one row above and one word to the left of the first cell, where the grid's border
    // begins.
    const std::uint64_t* from = world.Cells() - world.Pitch() - 1;
    // Height + 2 rows take in the border above and below, 202 rows for a world 200 high. The next
    // grid is thus a full copy of the present one before the step, with nothing flipped in it.
    std::copy(from, from + static_cast<std::ptrdiff_t>(world.Pitch()) * (world.Height() + 2), world.NextCells() - world.Pitch() - 1);
    world.StepGeneration();
}

// Counts the live cells in the current grid one by one. The loops keep to the world's width and
// height, so the border is left out.
static std::int32_t LiveCount() {
    std::int32_t live = 0;
    for (std::int32_t y = 0; y < world.Height(); ++y)
        for (std::int32_t x = 0; x < world.Width(); ++x) live += world.IsLive(world.Cells(), x, y);
    return live;
}

TEST(Patterns, TheNamedOnesBehaveAsTheyAreKnownTo) {
    ASSERT_TRUE(SetWorldSize(200, 200));
    // After that many generations the pattern must be found moved by shiftX and shiftY, y growing
    // downwards. A grows of 0 means nothing else may be alive; otherwise it is the number of cells
    // added.
    struct Case { std::string_view name; std::int32_t generations, shiftX, shiftY, grows; };
    for (Case c : {Case{"glider", 4, 1, 1, 0}, Case{"lwss", 4, -2, 0, 0}, Case{"pulsar", 3, 0, 0, 0},
                   Case{"pentadecathlon", 15, 0, 0, 0}, Case{"gosperglidergun", 30, 0, 0, 5}}) {
        SCOPED_TRACE(c.name);
        // New grids for every case, so nothing of the pattern before is left in the world.
        ASSERT_TRUE(CreateGrids());
        const NamedPattern* named = FindNamedPattern(c.name);
        ASSERT_NE(named, nullptr);
        Pattern pattern = Read(named->rle);
        ASSERT_TRUE(PlacePattern(world, pattern, 100, 100));
        Pattern before = WorldPattern(world);
        for (std::int32_t g = 0; g < c.generations; ++g) StepPlain();
        if (c.grows == 0) {
            // WorldPattern gives only the box round the cells, so this shows that the shape is the
            // same but not where it is. The loop at the end checks the place.
            EXPECT_EQ(Rows(WorldPattern(world)), Rows(before));
        } else {
            // The gun is as it was, with one more glider off its edge.
            EXPECT_EQ(LiveCount(), 36 + c.grows);
        }
        // Works back from the middle cell, which was placed at 100, 100, to the pattern's top left
        // corner. For the glider, 3 wide and 3 high, the middle is 1, so the corner is 99, 99 and
        // is looked for at 100, 100 after four generations.
        const std::int32_t left = 100 - PatternMiddle(pattern.width), top = 100 - PatternMiddle(pattern.height);
        for (std::int32_t y = 0; y < pattern.height; ++y)
            for (std::int32_t x = 0; x < pattern.width; ++x)
                ASSERT_EQ(world.IsLive(world.Cells(), left + x + c.shiftX, top + y + c.shiftY), pattern.At(x, y)) << x << "," << y;
    }
    ASSERT_TRUE(CreateGrids());
    ASSERT_TRUE(PlacePattern(world, Read(FindNamedPattern("diehard")->rle), 100, 100));
    // Checks both sides of the end: something is alive after 129 steps and nothing after one more,
    // so dying early fails as well as dying late.
    for (std::int32_t g = 0; g < 129; ++g) StepPlain();
    EXPECT_GT(LiveCount(), 0);
    StepPlain();
    EXPECT_EQ(LiveCount(), 0) << "diehard dies at generation 130";
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    // Makes the grids anew to match the size just put back, for the tests that come after.
    CreateGrids();
}

TEST(Patterns, PlacedByTheMiddleCellInsideTheWorldOrNotAtAll) {
    ASSERT_TRUE(SetWorldSize(16, 16));
    ASSERT_TRUE(CreateGrids());
    Pattern bar = Read("x = 4, y = 2\n4o$o!");  // OOOO / O...: middle cell (1, 0)
    // The middle cell goes to 5, 5, so the corner is at 4, 5. The top row covers columns 4 to 7
    // and the single cell below is at 4, 6.
    ASSERT_TRUE(PlacePattern(world, bar, 5, 5));
    EXPECT_TRUE(world.IsLive(world.Cells(), 4, 5) && world.IsLive(world.Cells(), 7, 5) && world.IsLive(world.Cells(), 4, 6));
    EXPECT_FALSE(world.IsLive(world.Cells(), 3, 5) || world.IsLive(world.Cells(), 8, 5) || world.IsLive(world.Cells(), 5, 6));
    ASSERT_TRUE(CreateGrids());
    // Unmoved, the bar would start at column 14 and reach 17, past the last column, 15. It is
    // shifted left by 2 to cover 12 to 15, and no cell is cut off or wrapped round.
    ASSERT_TRUE(PlacePattern(world, bar, 15, 0));  // at the edge: moved in, whole
    EXPECT_TRUE(world.IsLive(world.Cells(), 12, 0) && world.IsLive(world.Cells(), 15, 0) && world.IsLive(world.Cells(), 12, 1));
    // Even a place far outside is brought in: the left edge goes to column 0 and the top to row
    // 14, the lowest that leaves room for two rows.
    ASSERT_TRUE(PlacePattern(world, bar, -100, 100));
    EXPECT_TRUE(world.IsLive(world.Cells(), 0, 14) && world.IsLive(world.Cells(), 3, 14) && world.IsLive(world.Cells(), 0, 15));
    // Too wide for the world: nothing changes.
    ASSERT_TRUE(CreateGrids());
    // A single live cell as a marker. The count of 1 after the refusal shows that it was not
    // erased and that no part of the bar was written.
    world.SetCell(world.Cells(), 8, 8, true);
    EXPECT_FALSE(PlacePattern(world, Read("x = 17, y = 1\n17o!"), 8, 8));
    EXPECT_EQ(LiveCount(), 1);
    // The widest bar that fits has only one place to go, so it starts at column 0 although its
    // middle was asked for at column 3.
    EXPECT_TRUE(PlacePattern(world, Read("x = 16, y = 1\n16o!"), 3, 3));
    EXPECT_TRUE(world.IsLive(world.Cells(), 0, 3) && world.IsLive(world.Cells(), 15, 3));
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    CreateGrids();
}
