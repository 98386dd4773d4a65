// The readers of the rehearsal tools: the big display's frames on the timer's line and the log
// printer's blocks, whole, garbled and cut, however the bytes are split.
#include "store/run_time.h"
#include "timing/log_printer.h"
#include "timing/timer_link.h"
#include "vantor_tools/line_decoders.h"
#include "vantor_tools/line_tools.h"
#include "vantor_tools/seeded_random.h"
#include "vantor_tools/tool_error.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tools::DisplayFrame;
using tools::DisplayLineDecoder;
using tools::LogPrinterDecoder;
using tools::PrinterBlock;
using Kind = DisplayFrame::Kind;
using BlockKind = PrinterBlock::Kind;

// Feeds the readers of the display line and of the log printer with streams built by the program's
// own encoders, by hand and at random, and compares the frames and blocks that come out. A decoder
// gives out what it can from feed() and holds the rest until finish(), so a test must join the
// results of both, in that order. The raw bytes joined this way must equal the stream, which shows
// that nothing is lost, doubled or moved. The random sources have fixed seeds, so a failure comes
// back on the next run. The last test covers the simulator's times, read from a file or drawn from
// a seed.
QByteArray bytes(const QString& latin1)
{
    return latin1.toLatin1();
}

// The frames the program builds, with the CR LF its sender adds.
QByteArray sent(const QString& frame)
{
    return bytes(frame + QStringLiteral("\r\n"));
}

TEST(DisplayFrames, EachFrameTheProgramSendsIsReadBack)
{
    // Each garbled case breaks one thing: a run frame with its fields missing or misshapen, a
    // letter among the digits, no digits, 25:61 as a time of day, three clock digits where four
    // are needed, or a line feed without its carriage return.
    const struct
    {
        // The timer's digits come last one first: 321540 read backwards is 045123, which is
        // 45.123, and 3215 gives 5.123. The clock frame that starts with 0x92 is reversed in the
        // same way, 5041 for 14:05, while the one with 0x94 reads straight on.
        QByteArray frame;
        // Garbled has a known marker and a line end but a body that does not fit. Cut has a marker
        // and no line end. Unknown does not begin with a marker.
        Kind kind;
        const char* text;
    } cases[] = {
        // Built by the program's own encoders, so both sides agree.
        {sent(timing::timerEchoFrame(QStringLiteral("321540"))), Kind::Echo, "echo 45.123"},
        {sent(timing::timerEchoFrame(QStringLiteral("3215"))), Kind::Echo, "echo 5.123"},
        {sent(timing::acceptedRunFrame(QStringLiteral("45.123"), 2, QStringLiteral("44.900"))),
         Kind::Run, "run 45.123  class place 2  best 44.900"},
        {sent(timing::acceptedRunFrame(QStringLiteral("999.999"), 999, QStringLiteral("7.500"))),
         Kind::Run, "run 999.999  class place 999  best 7.500"},
        {sent(timing::acceptedRunFrame(QStringLiteral("101.010"), 12, QStringLiteral("0.000"))),
         Kind::Run, "run 101.010  class place 12  best 0.000"},
        {QByteArray("\x92"
                    "5041\r\n"),
         Kind::Clock, "clock 14:05 (reversed)"},
        {QByteArray("\x94"
                    "0907\r\n"),
         Kind::Clock, "clock 09:07"},
        // Garbled bodies: shown in hex, whole.
        {QByteArray("\x88"
                    "321540 2 321540\r\n"),
         Kind::Garbled, "garbled frame: 88 33 32 31 35 34 30 20 32 20 33 32 31 35 34 30 0d 0a"},
        {QByteArray("\x88"
                    "3215\r\n"),
         Kind::Garbled, "garbled frame: 88 33 32 31 35 0d 0a"},
        {QByteArray("\x80"
                    "32a540\r\n"),
         Kind::Garbled, "garbled frame: 80 33 32 61 35 34 30 0d 0a"},
        {QByteArray("\x80\r\n"), Kind::Garbled, "garbled frame: 80 0d 0a"},
        {QByteArray("\x94"
                    "2561\r\n"),
         Kind::Garbled, "garbled frame: 94 32 35 36 31 0d 0a"},
        {QByteArray("\x92"
                    "504\r\n"),
         Kind::Garbled, "garbled frame: 92 35 30 34 0d 0a"},
        {QByteArray("\x80"
                    "321540\n"),
         Kind::Garbled, "garbled frame: 80 33 32 31 35 34 30 0a"},
        {QByteArray("\x80"
                    "3215"),
         Kind::Cut, "cut frame: 80 33 32 31 35"},
        {QByteArray("??\r\n"), Kind::Unknown, "unknown bytes: 3f 3f 0d 0a"},
    };
    for (const auto& c : cases) {
        // The trace is in hex because the markers and line ends would not show up in a failure
        // message.
        SCOPED_TRACE(c.frame.toHex(' ').toStdString());
        const DisplayFrame f = tools::decodeDisplayFrame(c.frame);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.text.toStdString(), c.text);
        // The raw bytes keep the marker and the line end, for good and bad frames alike; the
        // stream tests depend on this.
        EXPECT_EQ(f.raw, c.frame);
    }
}

TEST(DisplayFrames, AStreamIsCutIntoFramesAndNothingIsLost)
{
    // A day's line with its faults: noise before a frame, a frame cut by the next marker, a
    // frame that never ends.
    const QByteArray stream = QByteArray("\x01\x02") + sent(timing::timerEchoFrame("321540")) +
                              "\x88"
                              "3215" +
                              sent(timing::acceptedRunFrame("45.123", 1, "45.123")) +
                              QByteArray("\x94"
                                         "1405\r\n") +
                              QByteArray(100, 'x') +
                              "\x80"
                              "12";
    // The marker of the next run frame ends the unfinished 88 33 32 31 35. The 100 bytes of x have
    // neither marker nor line end and come out as 64 and 36, so stray bytes are not held back
    // without limit.
    const QStringList expected = {
        "unknown bytes: 01 02",
        "echo 45.123",
        "cut frame: 88 33 32 31 35",
        "run 45.123  class place 1  best 45.123",
        "clock 14:05",
        "unknown bytes: " + QString::fromLatin1(QByteArray(64, 'x').toHex(' ')),
        "unknown bytes: " + QString::fromLatin1(QByteArray(36, 'x').toHex(' ')),
        "cut frame: 80 31 32",
    };
    // Whole, byte by byte and in random pieces: the same frames, and every byte in one of them.
    tools::Random rnd(7);
    for (int split = 0; split < 40; ++split) {
        SCOPED_TRACE(split);
        // A new decoder for each way of splitting, so no bytes are carried over from the round
        // before.
        DisplayLineDecoder decoder;
        QList<DisplayFrame> frames;
        for (qsizetype at = 0; at < stream.size();) {
            // Round 0 feeds the whole stream, round 1 single bytes, and the other 38 random
            // pieces. Single bytes put a split at every possible place.
            const qsizetype n = split == 0 ? stream.size() : split == 1 ? 1 : rnd.between(1, 20);
            // sliced() must stay inside the array, so the last piece is shortened. `at` may then
            // step past the end, which ends the loop.
            frames += decoder.feed(stream.sliced(at, std::min(n, stream.size() - at)));
            at += n;
        }
        // The stream ends in 80 31 32 with no line end. The decoder cannot know yet whether more
        // digits follow, so it keeps the bytes until finish() gives them out as a cut frame.
        EXPECT_TRUE(decoder.waiting());
        frames += decoder.finish();
        EXPECT_FALSE(decoder.waiting());
        QStringList texts;
        QByteArray raw;
        for (const DisplayFrame& f : frames) {
            texts << f.text;
            raw += f.raw;
        }
        // The texts come first and stop the test, since they show which frame went wrong; the raw
        // bytes alone would only show that something did.
        ASSERT_EQ(texts, expected);
        EXPECT_EQ(raw, stream);
    }
}

TEST(DisplayFrames, RandomBytesNeverPileUpAndAreAllShown)
{
    tools::Random rnd(11);
    for (int trial = 0; trial < 200; ++trial) {
        QByteArray stream;
        const int size = rnd.between(0, 400);
        for (int i = 0; i < size; ++i) {
            // Mostly the bytes a frame is made of, so that near-frames are common.
            static const char kParts[] = "\x80\x88\x92\x94\r\n 0123456789";
            // sizeof counts the closing zero of the literal, so 1 is taken off: 17 usable
            // characters from an array of 18. The other bytes are drawn from all 256 values.
            stream +=
                rnd.chance(80) ? kParts[rnd.below(int(sizeof kParts) - 1)] : char(rnd.below(256));
        }
        DisplayLineDecoder decoder;
        QByteArray raw;
        // Pieces of 7 bytes are out of step with the frames, so markers and line ends fall on
        // either side of a split. mid() shortens the last piece by itself, where sliced() would
        // not.
        for (qsizetype at = 0; at < stream.size(); at += 7)
            for (const DisplayFrame& f : decoder.feed(stream.mid(at, 7))) {
                // A frame longer than the limit would mean that the decoder had held more than it
                // may.
                EXPECT_LE(f.raw.size(), DisplayLineDecoder::kMaxPending);
                raw += f.raw;
            }
        for (const DisplayFrame& f : decoder.finish())
            raw += f.raw;
        // What the frames are called does not matter here; the bytes must all come back, in order.
        ASSERT_EQ(raw, stream) << trial;
    }
}

// The program's own run block for a car, as the log printer gets it.
QByteArray runBlock(const QString& number, int run, const QString& time)
{
    // The fields are filled by position, so their order must match RunBlockText. Only the number
    // and the time vary: the block for car 7 has the same best of 46.123 beside its 999.999, and
    // is still read as whole.
    timing::RunBlockText text{number,
                              QStringLiteral("ES"),
                              QStringLiteral("SMITH"),
                              "MIATA",
                              time,
                              QStringLiteral("1"),
                              "46.123",
                              "36.898",
                              " 1 of  2"};
    // Lines to the printer end in a line feed alone, unlike the CR LF of the display frames.
    QByteArray b;
    for (const QString& line : timing::runBlockLines(text, run))
        b += bytes(line) + '\n';
    return b;
}

// For blocks written out by hand, with the same line ends as runBlock().
QByteArray printed(const QStringList& lines)
{
    QByteArray b;
    for (const QString& line : lines)
        b += bytes(line) + '\n';
    return b;
}

// The parts of a block that are compared one by one. The lines are only counted here; their bytes
// are covered by the comparison of the raw stream.
struct Seen
{
    BlockKind kind;
    // False for a run block that breaks off and for lines in no known shape.
    bool whole;
    QString summary;
    qsizetype lines;
};

QList<Seen> seen(const QList<PrinterBlock>& blocks)
{
    QList<Seen> out;
    for (const PrinterBlock& b : blocks)
        out.append({b.kind, b.whole, b.summary, b.lines.size()});
    return out;
}

TEST(PrinterBlocks, AStreamIsCutIntoTheBlocksTheProgramPrints)
{
    const QByteArray a = runBlock(QStringLiteral("12"), 1, QStringLiteral("44.123"));
    const QByteArray b = runBlock(QStringLiteral("7"), 3, QStringLiteral("999.999"));
    // The time and three nearly empty lines make up the 4 lines expected for this block.
    const QByteArray timeIn = printed({"  Time in:  45.123", " ", " ", " "});
    // The top ten as "Log Top 10" prints it: two lists of three cars here.
    const QByteArray topTen = printed({"  ",
                                       "  ",
                                       "  ",
                                       "Top 10 Drivers by Raw Time",
                                       "  ",
                                       "Pos   Car/Class   Best",
                                       "  1   12 ES     44.123",
                                       "  2    7 ES     47.000",
                                       "  3   33 STS   999.999",
                                       "  ",
                                       "  ",
                                       "Top 10 Drivers by Pax",
                                       "  ",
                                       "Pos Car/Class   Pax",
                                       "  1   12 ES     35.298",
                                       "  2    7 ES     37.600",
                                       "  3   33 STS   999.999",
                                       "  ",
                                       "  ",
                                       "  ",
                                       "  "});
    // The printer pulled after five lines of a block, and plugged back in for the next one.
    const QByteArray cut = a.first(a.indexOf("Times/") - 2);
    // A line in no shape, a line feed lost inside the block: shown, not taken for a run.
    const QByteArray noise = printed({"\x1b[1mhello", "x", " ", " ", " "});

    // The start of the next run block has to end the cut one. "tail" has no line feed, so it stays
    // an unfinished line until finish().
    const QByteArray stream = a + timeIn + topTen + cut + b + noise + "tail";
    // The line counts follow from the pieces above: 15 for a run block, 4 for the time in, 21 for
    // the top ten, 5 for the cut block and 5 for the noise. The +1 in the summaries is the "1"
    // that runBlock() passes after the time.
    const QList<Seen> expected = {
        {BlockKind::Run, true, "run block: 12 ES SMITH, Run 1= 44.123  +1", 15},
        {BlockKind::TimeIn, true, "time in: 45.123", 4},
        {BlockKind::TopTen, true, "top ten by raw and PAX time", 21},
        {BlockKind::Run, false, "cut or garbled run block (5 lines)", 5},
        {BlockKind::Run, true, "run block: 7 ES SMITH, Run 3= 999.999  +1", 15},
        {BlockKind::Other, false, "5 lines in no known shape", 5},
        {BlockKind::Other, false, "1 lines in no known shape, a line without its line feed", 1},
    };
    tools::Random rnd(3);
    for (int split = 0; split < 30; ++split) {
        SCOPED_TRACE(split);
        LogPrinterDecoder decoder;
        QList<PrinterBlock> blocks;
        for (qsizetype at = 0; at < stream.size();) {
            // As with the display frames, round 0 is the whole stream and round 1 single bytes;
            // the random pieces are larger because printer lines are longer.
            const qsizetype n = split == 0 ? stream.size() : split == 1 ? 1 : rnd.between(1, 60);
            blocks += decoder.feed(stream.sliced(at, std::min(n, stream.size() - at)));
            at += n;
        }
        // The blocks of a known shape are out as soon as their last line is in.
        ASSERT_EQ(blocks.size(), 5);
        // Brings the last two blocks, the noise and the tail. Until the end of the stream, more
        // lines could still have joined them.
        blocks += decoder.finish();
        const QList<Seen> got = seen(blocks);
        // Stops here on a wrong count, because the loop below indexes both lists together.
        ASSERT_EQ(got.size(), expected.size());
        QByteArray raw;
        for (qsizetype i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].kind, expected[i].kind);
            EXPECT_EQ(got[i].whole, expected[i].whole);
            EXPECT_EQ(got[i].summary, expected[i].summary);
            EXPECT_EQ(got[i].lines, expected[i].lines);
            raw += blocks[i].raw;
        }
        EXPECT_EQ(raw, stream);
        // Block 5 is the noise. Its escape byte is shown as <1b> and is not sent on as it came, so
        // it cannot act on a terminal.
        EXPECT_EQ(blocks[5].lines.front(), QStringLiteral("<1b>[1mhello"));
        // The ninth line of a run block is a rule of 38 equal signs.
        EXPECT_EQ(blocks[0].lines[8], QString(38, QLatin1Char('=')));
    }
}

TEST(PrinterBlocks, GarbledLinesAreShownAndNeverPileUp)
{
    // Bytes are read as Latin-1, so 0xe9 is é. Control bytes, including 0x7f and 0x9f, become
    // their hex value in angle brackets, and the space before the carriage return is kept.
    EXPECT_EQ(tools::printerLineText("Caf\xe9 \r\x01\x7f\x9f"),
              QString::fromUtf8("Café <0d><01><7f><9f>"));
    tools::Random rnd(5);
    for (int trial = 0; trial < 100; ++trial) {
        QByteArray stream;
        const int size = rnd.between(0, 3000);
        for (int i = 0; i < size; ++i) {
            static const char kParts[] = "\n \n=Run 1= +Time in:";
            // The literal holds line feeds, spaces and pieces of the real headings, so that lines
            // which almost start a block turn up often. The 1 taken off again leaves out the
            // closing zero.
            stream +=
                rnd.chance(70) ? kParts[rnd.below(int(sizeof kParts) - 1)] : char(rnd.below(256));
        }
        LogPrinterDecoder decoder;
        QList<PrinterBlock> blocks = decoder.feed(stream);
        blocks += decoder.finish();
        QByteArray raw;
        for (const PrinterBlock& b : blocks) {
            // Bounds the lines a block may gather when no known shape ever completes.
            EXPECT_LE(b.lines.size(), LogPrinterDecoder::kMaxBlockLines);
            raw += b.raw;
        }
        ASSERT_EQ(raw, stream) << trial;
    }
    // A line that never ends is cut at its limit.
    LogPrinterDecoder decoder;
    QList<PrinterBlock> blocks = decoder.feed(QByteArray(2000, 'x'));
    blocks += decoder.finish();
    qsizetype lines = 0;
    for (const PrinterBlock& b : blocks)
        for (const QString& l : b.lines) {
            EXPECT_LE(l.size(), LogPrinterDecoder::kMaxLine);
            ++lines;
        }
    // 2000 bytes in 4 lines means that each cut comes at 500 bytes or more; a smaller kMaxLine
    // would give more lines and fail here.
    EXPECT_EQ(lines, 4);
}

TEST(SimulatorTimes, FromAFileOrFromTheSeed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("times.txt"));
    // Every case uses the same path, so the old text must be truncated away. ASSERT is allowed in
    // this lambda because it returns nothing.
    const auto write = [&](const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // Times may be parted by spaces, commas or line ends, a # hides the rest of its line, and the
    // CR LF at the end leaves no trace in the last time.
    write("# first heat\n45.123 9.5\n\n61.002, 47 # a comment\r\n");
    // The texts come back as written: 9.5 is not filled up to 9.500.
    EXPECT_EQ(tools::readTimesFile(path), QStringList({"45.123", "9.5", "61.002", "47"}));

    const struct
    {
        QByteArray text;
        const char* error;
    } refused[] = {
        {"45.1\nfast\n", "line 2: \"fast\""},
        {"45.1\n\n1000\n", "line 3: \"1000\""},
        {"0\n", "line 1: \"0\""},
        {"# nothing\n\n", "holds no times"},
    };
    for (const auto& r : refused) {
        write(r.text);
        try {
            tools::readTimesFile(path);
            // Reached only when nothing was thrown. It records the failure and lets the loop go on
            // to the other cases.
            ADD_FAILURE() << r.text.toStdString() << " was taken";
        } catch (const tools::ToolError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(r.error))) << e.message().toStdString();
        }
    }
    EXPECT_THROW(tools::readTimesFile(dir.filePath(QStringLiteral("none.txt"))), tools::ToolError);

    const QStringList times = tools::randomTimes(200, 42);
    EXPECT_EQ(times, tools::randomTimes(200, 42));
    // Without this, a generator that ignored its seed would pass the check above.
    EXPECT_NE(times, tools::randomTimes(200, 43));
    for (const QString& t : times) {
        const store::RunTime time = store::RunTime::fromText(t);
        EXPECT_GE(time, store::RunTime::fromText(QStringLiteral("35")));
        EXPECT_LE(time, store::RunTime::fromText(QStringLiteral("75")));
        // format3() writes three decimals, so a time given as 45.1 would come back as 45.100 and
        // differ.
        EXPECT_EQ(time.format3(), t) << "three decimals";
    }
}

} // namespace
