#include "timing/timer_link.h"

#include "store/run_time.h"
#include "store/text_rules.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace timing {

namespace {

constexpr QChar kRunMarker = QChar(0x88);

} // namespace

QString timerEchoFrame(const QString& digits)
{
    return QString(TimerReceiver::kMarker) + digits;
}

QString displayDigits(const QString& timeText)
{
    // A short text gives fewer than seven characters; left and right then overlap, which
    // still gives six characters.
    const QString padded = (QStringLiteral("000") + timeText).right(7);
    QString six = padded.left(3) + padded.right(3);
    std::reverse(six.begin(), six.end());
    return six;
}

QString acceptedRunFrame(const QString& runTime, int classPlace, const QString& bestTime)
{
    // The display has three places for the class position.
    const int place = std::clamp(classPlace, 0, 999);
    return QString(kRunMarker) + displayDigits(runTime) +
           QString::number(place).rightJustified(3, QLatin1Char(' ')) + displayDigits(bestTime);
}

} // namespace timing
