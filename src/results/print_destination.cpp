/*
 * Gathers the destinations that the printer device signals and words the latest for the status
 * line. The constructor's connection fills destinations_, line() reads its last entry, and tell()
 * passes the result on.
 */
#include "results/print_destination.h"

#include "results/printer_device.h"
#include "shell/status_line.h"

#include <QFileInfo>

namespace results {

PrintDestinations::PrintDestinations(PrinterDevice& printer)
{
    connection_ = QObject::connect(&printer, &PrinterDevice::documentPrinted,
                                   [this](const QString& to) { destinations_ << to; });
}

PrintDestinations::~PrintDestinations()
{
    // The lambda holds this and has no receiver object, so the connection would otherwise outlive
    // the list it appends to.
    QObject::disconnect(connection_);
}

QString PrintDestinations::line(QString* folder) const
{
    folder->clear();
    if (destinations_.isEmpty())
        return QString();
    const QString& last = destinations_.last();
    const QFileInfo file(last);
    if (!file.isFile())
        return QStringLiteral("Printed on %1").arg(last);
    *folder = file.absolutePath();
    return QStringLiteral("Printed to %1").arg(shell::shownPath(last));
}

void PrintDestinations::tell(shell::StatusLine& status) const
{
    QString folder;
    const QString text = line(&folder);
    if (!text.isEmpty())
        status.say(text, folder);
}

} // namespace results
