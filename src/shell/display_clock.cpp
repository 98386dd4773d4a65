#include "shell/display_clock.h"

#include "serial/link.h"
#include "shell/clock.h"

#include <algorithm>

namespace shell {

QStringList clockFrames(const QTime& timeOfDay)
{
    const QString digits = timeOfDay.toString(QStringLiteral("HHmm"));
    QString reversed = digits;
    std::reverse(reversed.begin(), reversed.end());
    return {QString(QChar(146)) + reversed, QString(QChar(148)) + digits};
}

void sendClock(serial::Link& display)
{
    // Each message on its own: a refused first one does not keep the second from trying.
    for (const QString& frame : clockFrames(currentDateTime().time())) {
        try {
            display.output(frame + QStringLiteral("\r\n"));
        } catch (const serial::SerialError&) {
        }
    }
}

} // namespace shell
