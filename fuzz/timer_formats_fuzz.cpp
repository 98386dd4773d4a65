// The receivers of the text timer formats on any byte stream, split into chunks in any way:
// what they hand out does not depend on the split, what waits stays short, a dropped line
// gives no time, and a trip's time of day lies within one day.
//
// Input: its first byte chooses the format, its last four bytes (when there are four) the
// split; the bytes between are the line.
#include "fuzz_check.h"
#include "serial/timer_formats/timer_format.h"

#include <QRegularExpression>
#include <cstdint>
#include <cstring>

namespace {

using serial::TimerMessage;

QString describe(const TimerMessage& m)
{
    return QStringLiteral("[%1 -> %2 %3 %4 %5 %6]")
        .arg(m.raw.toLatin1().toHex())
        .arg(int(m.kind))
        .arg(m.timeText, m.fault, serial::timeOfDayText(m.timeOfDay), m.status);
}

bool same(const TimerMessage& a, const TimerMessage& b)
{
    return a.kind == b.kind && a.timeText == b.timeText && a.digits == b.digits && a.raw == b.raw &&
           a.fault == b.fault && a.timeOfDay == b.timeOfDay && a.channel == b.channel &&
           a.status == b.status && a.number == b.number;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QStringList names = serial::timerFormatNames().mid(1); // the marker timer has its own
    const QString name = names[data[0] % names.size()];
    const auto [stream, split] = fuzz::splitInput(data + 1, size - 1);

    const auto whole = serial::makeTimerFormat(name);
    const QList<TimerMessage> expected = whole->receive(stream);
    FUZZ_CHECK(whole->pending().size() <= serial::TimerFormat::kMaxLine, name);

    const auto chunked = serial::makeTimerFormat(name);
    QList<TimerMessage> got;
    fuzz::inChunks(stream, split, [&](const QString& chunk) {
        got += chunked->receive(chunk);
        FUZZ_CHECK(chunked->pending().size() <= serial::TimerFormat::kMaxLine, name);
    });
    FUZZ_CHECK(chunked->pending() == whole->pending(), name + ": " + chunked->pending());
    FUZZ_CHECK(got.size() == expected.size(), name);
    static const QRegularExpression timeForm(QStringLiteral("^\\d+\\.\\d{3}$"));
    const store::RunTime day = store::RunTime::fromTicks(24LL * 3600 * store::RunTime::kScale);
    for (qsizetype i = 0; i < got.size(); ++i) {
        const TimerMessage& m = got[i];
        FUZZ_CHECK(same(m, expected[i]), name + ": " + describe(m) + " / " + describe(expected[i]));
        if (!m.fault.isEmpty()) {
            FUZZ_CHECK(m.fault == u"unreadable" && m.timeText.isEmpty(), describe(m));
            continue;
        }
        if (m.kind == TimerMessage::Kind::Time)
            FUZZ_CHECK(timeForm.match(m.timeText).hasMatch() && !m.digits.isEmpty(), describe(m));
        if (m.kind == TimerMessage::Kind::Start || m.kind == TimerMessage::Kind::Finish)
            FUZZ_CHECK(m.timeOfDay >= store::RunTime() && m.timeOfDay < day, describe(m));
    }
    return 0;
}
