// The timer receiver on any byte stream, split into chunks in any way: what it hands out does
// not depend on the split (also where a CR LF is split), what waits stays short, a message is
// a time or dropped with its fault and never both, and every time it reads comes back the same
// when the timer sends it again with any of the three ends.
//
// Input: the bytes of the line; its last four bytes (when there are four) choose the split.
#include "fuzz_check.h"
#include "timing/timer_link.h"

#include <QRegularExpression>
#include <cstdint>
#include <cstring>

namespace {

using timing::TimerMessage;
using timing::TimerReceiver;

QString describe(const QList<TimerMessage>& messages)
{
    QStringList out;
    for (const TimerMessage& m : messages)
        out << QStringLiteral("[%1 -> %2 %3]").arg(m.raw.toLatin1().toHex(), m.timeText, m.fault);
    return out.join(QLatin1Char(' '));
}

void checkWaiting(const TimerReceiver& r)
{
    const QString& p = r.pending();
    FUZZ_CHECK(p.size() <= TimerReceiver::kMaxLine, QString::number(p.size()));
    FUZZ_CHECK(!p.contains(QChar(10)) && !p.contains(QChar(13)), p);
    FUZZ_CHECK(p.isEmpty() || p.front() == TimerReceiver::kMarker, p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [stream, split] = fuzz::splitInput(data, size);

    TimerReceiver whole;
    const QList<TimerMessage> expected = whole.receive(stream);
    checkWaiting(whole);

    // The same bytes in chunks of 0 to 300 characters (an arrival may be empty).
    TimerReceiver chunked;
    QList<TimerMessage> got;
    fuzz::inChunks(stream, split, [&](const QString& chunk) {
        got += chunked.receive(chunk);
        checkWaiting(chunked);
    });
    FUZZ_CHECK(chunked.pending() == whole.pending(), chunked.pending());
    FUZZ_CHECK(got.size() == expected.size(), describe(got) + " / " + describe(expected));
    static const QRegularExpression timeForm(QStringLiteral("^-?\\d+\\.\\d{3}$"));
    for (qsizetype i = 0; i < got.size(); ++i) {
        const TimerMessage& m = got[i];
        FUZZ_CHECK(m.digits == expected[i].digits && m.timeText == expected[i].timeText &&
                       m.raw == expected[i].raw && m.fault == expected[i].fault,
                   describe({m}) + " / " + describe({expected[i]}));
        FUZZ_CHECK(m.digits.size() <= TimerReceiver::kMaxLine, describe({m}));
        if (!m.fault.isEmpty()) {
            FUZZ_CHECK(m.timeText.isEmpty(), describe({m}));
            FUZZ_CHECK(m.fault == "garbled" || m.fault == "overlong", describe({m}));
            continue;
        }
        // A time: the marker, its digits and the one character that ended it, and short.
        FUZZ_CHECK(m.raw.size() <= TimerReceiver::kMaxMessage, describe({m}));
        FUZZ_CHECK(m.raw == TimerReceiver::kMarker + m.digits + m.raw.back() &&
                       (m.raw.back() == QChar(13) || m.raw.back() == QChar(10)),
                   describe({m}));
        FUZZ_CHECK(timeForm.match(m.timeText).hasMatch(), m.timeText);
        // A time the timer can send, sent again with any end, reads as the same time.
        for (const char* end : {"\r\n", "\r", "\n"}) {
            TimerReceiver again;
            const QList<TimerMessage> back =
                again.receive(timing::timerMessage(m.timeText, QLatin1String(end)));
            FUZZ_CHECK(back.size() == 1 && back.front().timeText == m.timeText &&
                           again.pending().isEmpty(),
                       m.timeText + " -> " + describe(back));
        }
    }
    return 0;
}
