/*
 * Turns the raw bytes sent to the display and to the log printer into described units.
 * DisplayLineDecoder cuts its stream into frames at marker bytes and line feeds, and
 * decodeDisplayFrame interprets each. LogPrinterDecoder gathers lines, decides after each whether
 * a block has ended, and has describePrinterBlock name it. Both keep unfinished input between
 * calls of feed, so data may arrive in pieces of any size; finish must be called at the end to get
 * the remainder. Damaged input is reported as such, not dropped.
 */
#include "vantor_tools/line_decoders.h"

#include "timing/timer_link.h"

#include <QRegularExpression>
#include <algorithm>

namespace tools {

namespace {

// All markers have the top bit set, so no digit, blank, CR or LF can be mistaken for one. The
// casts to char make comparisons with stream bytes work where char is signed.
constexpr char kEchoMarker = char(0x80);
constexpr char kRunMarker = char(0x88);
constexpr char kClockReversedMarker = char(0x92);
constexpr char kClockMarker = char(0x94);

bool isMarker(char c)
{
    return c == kEchoMarker || c == kRunMarker || c == kClockReversedMarker || c == kClockMarker;
}

// False for empty input, so callers need no separate check for a missing field.
bool allDigits(QByteArrayView bytes)
{
    return !bytes.isEmpty() &&
           std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; });
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

// Four digits "hhmm" as "hh:mm"; empty when they are no time of day.
QString timeOfDay(const QByteArray& hhmm)
{
    if (hhmm.size() != 4 || !allDigits(hhmm))
        return {};
    // The range test is what turns down digits such as 2460; 2359 becomes 23:59.
    const int hours = hhmm.left(2).toInt();
    const int minutes = hhmm.right(2).toInt();
    if (hours > 23 || minutes > 59)
        return {};
    return QString::fromLatin1(hhmm.left(2) + ':' + hhmm.right(2));
}

// The class place of a run frame: right-aligned in three characters, blanks before the digits.
QString classPlace(const QByteArray& three)
{
    // "  7" gives 7. Three blanks leave nothing and "7  " keeps its trailing blanks; both fail the
    // digit test and give an empty string.
    QByteArray digits = three;
    while (digits.startsWith(' '))
        digits.remove(0, 1);
    if (!allDigits(digits))
        return {};
    return QString::number(digits.toInt());
}

const QString kRule(38, QLatin1Char('='));
// A blank line as printed holds exactly one space. describePrinterBlock compares most blank lines
// with this, while isBlank accepts any whitespace or none.
const QString kBlank = QStringLiteral(" ");
const QString kRawTitle = QStringLiteral("Top 10 Drivers by Raw Time");
const QString kPaxTitle = QStringLiteral("Top 10 Drivers by Pax");
const QString kTimeIn = QStringLiteral("  Time in:");

bool isBlank(const QString& line)
{
    return line.trimmed().isEmpty();
}

bool isRunLine(const QString& line)
{
    static const QRegularExpression run(QStringLiteral("^Run [0-9]+= "));
    return run.match(line).hasMatch();
}

// Removes the line feed alone; a carriage return stays and shows up as <0d>.
QString lineText(const QByteArray& raw)
{
    return printerLineText(raw.endsWith('\n') ? raw.first(raw.size() - 1) : raw);
}

} // namespace

// The digits arrive last one first: "321540" reversed is "045123", which reads 45.123. Converting
// the whole seconds to a number drops their leading zeros, while the decimals keep theirs. Empty
// when the input is not six digits.
QString displayDigitsToTime(const QByteArray& digits)
{
    if (digits.size() != 6 || !allDigits(digits))
        return {};
    QByteArray reading = digits;
    std::reverse(reading.begin(), reading.end());
    return QString::number(reading.left(3).toInt()) + QLatin1Char('.') +
           QString::fromLatin1(reading.right(3));
}

// The checks go from coarse to fine: no marker is Unknown, no line feed is Cut, and a bad ending
// or content is Garbled. The original bytes are kept in each result.
DisplayFrame decodeDisplayFrame(const QByteArray& frame)
{
    using Kind = DisplayFrame::Kind;
    if (frame.isEmpty() || !isMarker(frame.front()))
        return {Kind::Unknown, QStringLiteral("unknown bytes: ") + hex(frame), frame};
    if (!frame.endsWith('\n'))
        return {Kind::Cut, QStringLiteral("cut frame: ") + hex(frame), frame};
    const DisplayFrame garbled{Kind::Garbled, QStringLiteral("garbled frame: ") + hex(frame),
                               frame};
    if (!frame.endsWith("\r\n"))
        return garbled;
    // Drops the marker and the CR LF. The checks above ensure at least three bytes, so the length
    // cannot be negative.
    const QByteArray body = frame.sliced(1, frame.size() - 3);
    switch (frame.front()) {
    case kEchoMarker:
        if (!allDigits(body))
            return garbled;
        return {Kind::Echo,
                QStringLiteral("echo ") + timing::timerDigitsToTime(QString::fromLatin1(body)),
                frame};
    case kRunMarker: {
        // Six digits of run time, three characters of class place and six digits of best time.
        // "321540", "  2" and "000540" read as run 45.123, class place 2, best 45.000.
        if (body.size() != 15)
            return garbled;
        const QString run = displayDigitsToTime(body.first(6));
        const QString place = classPlace(body.sliced(6, 3));
        const QString best = displayDigitsToTime(body.last(6));
        if (run.isEmpty() || place.isEmpty() || best.isEmpty())
            return garbled;
        return {Kind::Run, QStringLiteral("run %1  class place %2  best %3").arg(run, place, best),
                frame};
    }
    case kClockReversedMarker: {
        // The whole body is reversed before it is read: "5341" becomes 14:35.
        QByteArray reading = body;
        std::reverse(reading.begin(), reading.end());
        const QString time = timeOfDay(reading);
        if (time.isEmpty())
            return garbled;
        return {Kind::Clock, QStringLiteral("clock %1 (reversed)").arg(time), frame};
    }
    // Only kClockMarker gets here, since isMarker admitted the frame. A marker added there needs
    // its own case, or it would be read as a clock.
    default: {
        const QString time = timeOfDay(body);
        if (time.isEmpty())
            return garbled;
        return {Kind::Clock, QStringLiteral("clock %1").arg(time), frame};
    }
    }
}

// Does nothing when no bytes are pending, so two frame ends in a row yield no empty frame.
void DisplayLineDecoder::flush(QList<DisplayFrame>& out)
{
    if (pending_.isEmpty())
        return;
    out.append(decodeDisplayFrame(pending_));
    pending_.clear();
}

QList<DisplayFrame> DisplayLineDecoder::feed(const QByteArray& bytes)
{
    QList<DisplayFrame> out;
    for (const char c : bytes) {
        // A marker starts a frame; one still open was cut short.
        if (isMarker(c))
            flush(out);
        pending_.append(c);
        // The size limit keeps a stream without markers or line feeds from growing the buffer
        // without end.
        if (c == '\n' || pending_.size() >= kMaxPending)
            flush(out);
    }
    return out;
}

// What is left has no line feed, so it comes out as Cut if it starts with a marker and as Unknown
// otherwise.
QList<DisplayFrame> DisplayLineDecoder::finish()
{
    QList<DisplayFrame> out;
    flush(out);
    return out;
}

// Control bytes, including 0x80 to 0x9f, become visible as <1b> and the like; the others are taken
// as Latin-1.
QString printerLineText(const QByteArray& line)
{
    QString text;
    text.reserve(line.size());
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || (b >= 0x80 && b < 0xa0))
            text += QStringLiteral("<%1>").arg(b, 2, 16, QLatin1Char('0'));
        else
            text += QChar(b);
    }
    return text;
}

// One telltale line decides the kind, and the full layout then decides `whole`. That way a damaged
// block is still named for what it was. A rule or run line outranks the other signs.
PrinterBlock describePrinterBlock(const QStringList& lines)
{
    using Kind = PrinterBlock::Kind;
    PrinterBlock b;
    b.lines = lines;
    const qsizetype n = lines.size();
    const auto firstText =
        std::find_if(lines.begin(), lines.end(), [](const QString& l) { return !isBlank(l); });
    const auto blanksFrom = [&](qsizetype from) {
        return std::all_of(lines.begin() + from, lines.end(),
                           [](const QString& l) { return l == kBlank; });
    };

    if (lines.contains(kRule) || std::any_of(lines.begin(), lines.end(), isRunLine)) {
        b.kind = Kind::Run;
        b.whole = n == 15 && lines[0].size() >= 10 && lines[1].startsWith(QString(10, u' ')) &&
                  isRunLine(lines[2]) && lines[2].contains(QStringLiteral("  +")) &&
                  lines[3].startsWith(QStringLiteral("Best: ")) &&
                  lines[3].contains(QStringLiteral("   BestPax: ")) &&
                  lines[4].startsWith(QStringLiteral("Position in class:  ")) &&
                  lines[5] == kBlank &&
                  lines[6] == QStringLiteral("Times/Positions are unofficial") &&
                  lines[7] == kBlank && lines[8] == kRule && blanksFrom(9);
        b.summary =
            b.whole
                ? QStringLiteral("run block: %1, %2").arg(lines[0].simplified(), lines[2].trimmed())
                : QStringLiteral("cut or garbled run block (%1 lines)").arg(n);
    } else if (firstText != lines.end() && firstText->startsWith(kTimeIn)) {
        b.kind = Kind::TimeIn;
        // One line of text and three blanks, with nothing before it.
        b.whole = n == 4 && firstText == lines.begin() && blanksFrom(1);
        b.summary =
            b.whole ? QStringLiteral("time in: %1").arg(firstText->mid(kTimeIn.size()).trimmed())
                    : QStringLiteral("cut or garbled time in (%1 lines)").arg(n);
    } else if (lines.contains(kRawTitle) || lines.contains(kPaxTitle)) {
        b.kind = Kind::TopTen;
        // Both titles and four closing blanks are needed; n >= 4 keeps lines.end() - 4 inside the
        // list.
        b.whole = lines.contains(kRawTitle) && lines.contains(kPaxTitle) && n >= 4 &&
                  std::all_of(lines.end() - 4, lines.end(), isBlank);
        b.summary = b.whole ? QStringLiteral("top ten by raw and PAX time")
                            : QStringLiteral("cut or garbled top ten (%1 lines)").arg(n);
    } else {
        b.kind = Kind::Other;
        b.summary = QStringLiteral("%1 lines in no known shape").arg(n);
    }
    return b;
}

// Takes the first `count` lines out as a block and leaves the rest as the start of the next.
// lines_ and texts_ must shrink together, as they share indexes.
void LogPrinterDecoder::close(qsizetype count, QList<PrinterBlock>& out)
{
    if (count <= 0)
        return;
    QByteArray raw;
    bool linesWhole = true;
    for (qsizetype i = 0; i < count; ++i) {
        raw += lines_[i];
        linesWhole = linesWhole && lines_[i].endsWith('\n');
    }
    PrinterBlock block = describePrinterBlock(texts_.first(count));
    lines_.remove(0, count);
    texts_.remove(0, count);
    block.raw = raw;
    // describePrinterBlock sees texts without their line feeds, so a missing one has to be noted
    // here.
    if (!linesWhole) {
        block.whole = false;
        block.summary += QStringLiteral(", a line without its line feed");
    }
    out.append(block);
}

// Adds one line and closes a block when this line shows that one has ended, either before it or
// with it. The text is made first because the line is then moved away.
void LogPrinterDecoder::addLine(QByteArray line, QList<PrinterBlock>& out)
{
    const QString text = lineText(line);
    lines_.append(std::move(line));
    texts_.append(text);
    const qsizetype n = lines_.size();
    const QStringList& texts = texts_;

    if (!isBlank(text)) {
        // A second run line: the block before was cut short, and the new one began with the
        // two lines above this one (car and driver, the car).
        if (isRunLine(text)) {
            qsizetype earlier = -1;
            for (qsizetype i = 0; i + 1 < n; ++i)
                if (isRunLine(texts[i]))
                    earlier = i;
            if (earlier >= 0) {
                close(std::max(earlier + 1, n - 3), out);
                return;
            }
        }
        // Text after three blank lines that follow text: a block in no known shape ended.
        qsizetype blanks = 0;
        while (blanks + 1 < n && isBlank(texts[n - 2 - blanks]))
            ++blanks;
        // The second condition asks for text before the blanks, so blank lines at the very start
        // do not end a block.
        if (blanks >= 3 && blanks + 1 < n) {
            close(n - 1, out);
            return;
        }
    }

    // The blocks whose end the program prints.
    const qsizetype rule = texts.indexOf(kRule);
    // Looser than the test in describePrinterBlock: a run or time-in block with a damaged blank
    // line still ends in the right place, but is not called whole.
    const auto blankTail = [&](qsizetype from) {
        return std::all_of(texts.begin() + from, texts.end(), isBlank);
    };
    const auto firstText =
        std::find_if(texts.begin(), texts.end(), [](const QString& l) { return !isBlank(l); });
    // A run block ends six blanks after its rule, a time-in three blanks after its text, and a top
    // ten at exactly four blanks after text once the Pax title has appeared. The time-in is
    // counted from its first text, so stray blank lines before it do not hide its end.
    bool ended = false;
    if (rule >= 0)
        ended = n - rule - 1 == 6 && blankTail(rule + 1);
    else if (firstText != texts.end() && firstText->startsWith(kTimeIn))
        ended = texts.end() - firstText == 4 && blankTail(firstText - texts.begin() + 1);
    else if (texts.contains(kPaxTitle))
        ended = n >= 5 && blankTail(n - 4) && !isBlank(texts[n - 5]);
    // The line limit bounds the memory used when no end is recognised.
    if (ended || n >= kMaxBlockLines)
        close(n, out);
}

QList<PrinterBlock> LogPrinterDecoder::feed(const QByteArray& bytes)
{
    QList<PrinterBlock> out;
    for (const char c : bytes) {
        line_.append(c);
        // An overlong line is cut at kMaxLine and passed on without a line feed, which later marks
        // its block as not whole.
        if (c == '\n' || line_.size() >= kMaxLine) {
            addLine(std::move(line_), out);
            line_.clear();
        }
    }
    return out;
}

QList<PrinterBlock> LogPrinterDecoder::finish()
{
    QList<PrinterBlock> out;
    if (!line_.isEmpty()) {
        addLine(std::move(line_), out);
        line_.clear();
    }
    // addLine may already have closed everything; close then gets 0 and does nothing.
    close(lines_.size(), out);
    return out;
}

} // namespace tools
