#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Readers of what the program sends on its two lines, for the rehearsal tools: the frames the
// big display gets on the timer's line, and the log printer's lines cut into blocks. They take
// any bytes split any way; what they cannot read they show as it came, never dropping a byte.

namespace tools {

// One frame, or a run of bytes that is none, from the timer's line.
struct DisplayFrame
{
    enum class Kind {
        Echo,    // 128: a finish time echoed ("echo 45.123")
        Run,     // 136: an accepted run ("run 45.123  class place 2  best 44.900")
        Clock,   // 146 or 148: the time of day ("clock 14:05")
        Garbled, // a marker and CR LF, but a body that is not that frame's
        Cut,     // a marker whose frame was not ended by CR LF
        Unknown, // bytes outside any frame
    };
    Kind kind = Kind::Unknown;
    QString text;   // for the operator; undecodable bytes as hex ("unknown bytes: 3f 3f")
    QByteArray raw; // the bytes it was read from, with their CR LF
};

// The frame marker (128, the timer echo; 136, an accepted run; 146, the clock reversed; 148,
// the clock in reading order) followed by its body and CR LF, read. Anything else is Garbled
// or Unknown, with the bytes in hex.
DisplayFrame decodeDisplayFrame(const QByteArray& frame);

// The six display digits of a time (reversed) as seconds: "321540" -> "45.123". Empty when
// they are not six digits.
QString displayDigitsToTime(const QByteArray& digits);

// Cuts the byte stream of the timer's line into frames. A frame runs from its marker to the
// LF of its CR LF; a marker before that ends the frame before it as Cut. Bytes outside any
// frame come out together as Unknown, at most kMaxPending at a time, so that noise never piles
// up. The frames do not depend on how the bytes were split.
class DisplayLineDecoder
{
public:
    static constexpr qsizetype kMaxPending = 64;

    // Adds bytes; returns the frames they completed, oldest first.
    QList<DisplayFrame> feed(const QByteArray& bytes);
    // The stream ended, or the line went quiet: whatever waits comes out as Cut or Unknown.
    QList<DisplayFrame> finish();
    bool waiting() const { return !pending_.isEmpty(); }

private:
    void flush(QList<DisplayFrame>& out);
    QByteArray pending_;
};

// One block of the log printer's paper.
struct PrinterBlock
{
    enum class Kind {
        Run,    // the fifteen lines of an accepted run
        TimeIn, // a fun-run time as it came in
        TopTen, // "Log Top 10": the two lists
        Other,  // lines in no shape the program prints
    };
    Kind kind = Kind::Other;
    bool whole = false; // in the full shape of its kind; false for a block cut short or garbled
    QString summary;    // "run block: 12 ES SMITH, Run 1= 44.123  +1"
    QStringList lines;  // as printed, without their LF; control bytes as <hh>
    QByteArray raw;     // the bytes it was read from
};

// What a block of printed lines is, and whether it is whole.
PrinterBlock describePrinterBlock(const QStringList& lines);

// A printed line (without its LF) as text: Latin-1, control bytes (CR among them) as <hh>.
QString printerLineText(const QByteArray& line);

// Cuts the log printer's stream into lines (each ended by an LF) and the lines into blocks. A
// run block ends after the six blank lines below its rule; a fun-run time after its three
// blank lines; the top ten after the four blank lines below its second list. A run block cut
// short shows when the next one starts (a second "Run N=" line); lines in no known shape end
// where three blank lines are followed by more text. A line longer than kMaxLine without an LF
// is cut there.
class LogPrinterDecoder
{
public:
    static constexpr qsizetype kMaxLine = 512;
    static constexpr qsizetype kMaxBlockLines = 200;

    QList<PrinterBlock> feed(const QByteArray& bytes);
    // The stream ended, or the line went quiet: the lines so far, and a line without its LF.
    QList<PrinterBlock> finish();
    bool waiting() const { return !line_.isEmpty() || !lines_.isEmpty(); }

private:
    void addLine(QByteArray line, QList<PrinterBlock>& out);
    void close(qsizetype count, QList<PrinterBlock>& out);
    QByteArray line_;         // the line being received
    QList<QByteArray> lines_; // the lines of the block being received, with their LF
    QStringList texts_;       // the same as text
};

} // namespace tools
