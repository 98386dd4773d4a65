// The screen's two lines kept open: port 1 (timer and big display) and port 2 (log printer) open
// again by themselves when their device comes back, their state shows beside the controls that
// use them, each loss and return goes into the journal, and a log printer block that cannot be
// printed is told once.
#include "timing/frmTiming.h"

#include "serial/line_keeper.h"
#include "serial/link.h"
#include "shell/dialogs.h"
#include "store/journal.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPalette>

namespace timing {

namespace {

using State = serial::LineKeeper::State;

// "Timer: /dev/ttyUSB0 open". A long device name (/dev/serial/by-id/...) is shortened in the
// middle, so that the state at its end always shows; the tooltip has it whole, and why the line
// is not open.
void showLine(QLabel* label, const QString& name, const serial::Link& link,
              const serial::LineKeeper& keeper, bool answering)
{
    const QFontMetrics metrics = label->fontMetrics();
    const QString device = link.deviceName();
    QString state;
    switch (keeper.state()) {
    case State::Open:
        state = answering ? QStringLiteral("open") : QStringLiteral("not answering");
        break;
    case State::Lost:
        state = QStringLiteral("gone");
        break;
    case State::NotOpen:
        state = QStringLiteral("not open");
        break;
    }
    if (keeper.retrying())
        state += QStringLiteral(", retrying");
    label->setText(
        QStringLiteral("%1: %2 %3")
            .arg(name, metrics.elidedText(device, Qt::ElideMiddle, metrics.averageCharWidth() * 24),
                 state));
    label->setToolTip(keeper.reason().isEmpty() ? device
                                                : device + QLatin1Char('\n') + keeper.reason());
    QPalette palette; // nothing set: the frame's colours
    if (keeper.state() != State::Open || !answering)
        palette.setColor(QPalette::WindowText, Qt::darkRed);
    label->setPalette(palette);
}

} // namespace

void frmTiming::keepLinesOpen()
{
    timerLine_ = new serial::LineKeeper(*comTimer, 1, QStringLiteral("9600,N,8,2"),
                                        serial::ReceiveEvents::EveryByte, this);
    // Receive events on, so that what the printer sends back is read and thrown away as it
    // arrives instead of piling up all day.
    printerLine_ = new serial::LineKeeper(*comLogging, 2, QStringLiteral("9600,N,8,1"),
                                          serial::ReceiveEvents::EveryByte, this);
    const auto watch = [this](serial::LineKeeper* keeper, serial::Link* link, const QString& what) {
        const auto line = [link, what] {
            return QStringLiteral("%1, port %2, %3")
                .arg(what)
                .arg(link->commPort())
                .arg(link->deviceName());
        };
        connect(keeper, &serial::LineKeeper::lost, this, [this, line](const QString& reason) {
            journalLine(store::journal::kLineLost, line(), reason);
        });
        connect(keeper, &serial::LineKeeper::back, this, [this, keeper, line] {
            // A printer that came back answers until a block says otherwise.
            if (keeper == printerLine_ && !printerAnswering_) {
                printerAnswering_ = true;
                showLineStates();
            }
            journalLine(store::journal::kLineBack, line(), {});
        });
        connect(keeper, &serial::LineKeeper::stateChanged, this, &frmTiming::showLineStates);
    };
    watch(timerLine_, comTimer, QStringLiteral("timer"));
    watch(printerLine_, comLogging, QStringLiteral("log printer"));
    showLineStates();
}

void frmTiming::showLineStates()
{
    showLine(lblTimerLine, QStringLiteral("Timer"), *comTimer, *timerLine_, true);
    showLine(lblLogPrinterLine, QStringLiteral("Log printer"), *comLogging, *printerLine_,
             printerAnswering_);
}

void frmTiming::journalLine(const QString& action, const QString& line, const QString& reason)
{
    // In line with the timer's messages, so that the journal keeps their order.
    journalTimerLine(action, {}, {}, std::nullopt,
                     reason.isEmpty() ? line : line + QStringLiteral(": ") + reason);
}

std::optional<serial::SerialError> frmTiming::printBlock(const QStringList& lines)
{
    std::optional<serial::SerialError> fault;
    try {
        for (const QString& line : lines)
            SerialPrint(line);
    } catch (const serial::SerialError& e) {
        // The rest of a block after a line that did not go would print torn; the next block is
        // tried whole.
        fault = e;
    }
    if (printerAnswering_ != !fault) {
        printerAnswering_ = !fault;
        showLineStates();
    }
    return fault;
}

void frmTiming::tellLogPrinterFault(const serial::SerialError& e, LogBlock block)
{
    QString text;
    switch (block) {
    case LogBlock::Run:
        text = QStringLiteral("Log printer on %1 is not answering; the run is saved. Logging stays "
                              "on; the next run's block will be tried.");
        break;
    case LogBlock::TimeIn:
        text = QStringLiteral("Log printer on %1 is not answering; the time waits in the Time box. "
                              "Logging stays on; the next time will be tried.");
        break;
    case LogBlock::TopTen:
        text = QStringLiteral("Log printer on %1 is not answering; the top ten was not printed. "
                              "Press Log Top 10 again once it is back.");
        break;
    }
    // The serial layer's own words below, which say what to do about a port this account may
    // not open.
    shell::msgBox(text.arg(comLogging->deviceName()) + QStringLiteral("\n\n") +
                      QString::number(e.number()) + QLatin1Char(' ') + e.description(),
                  QStringLiteral("Log printer"), shell::Dialogs::Icon::Warning);
}

} // namespace timing
