#pragma once

#include <QMetaObject>
#include <QString>
#include <QStringList>

namespace shell {
class StatusLine;
}

namespace results {

class PrinterDevice;

// Where the documents printed while one lives went: a PDF file's path or a printer's name, as
// the printer device tells them.
class PrintDestinations
{
public:
    explicit PrintDestinations(PrinterDevice& printer);
    ~PrintDestinations();
    PrintDestinations(const PrintDestinations&) = delete;
    PrintDestinations& operator=(const PrintDestinations&) = delete;

    const QStringList& all() const { return destinations_; }
    // The line that says where the last one went ("Printed to Documents/Vantor Scoring/...pdf",
    // "Printed on LaserJet"), and the folder of a PDF; an empty text when nothing was printed.
    QString line(QString* folder) const;
    // Puts that line on a screen's status line; leaves it as it was when nothing was printed.
    void tell(shell::StatusLine& status) const;

private:
    QStringList destinations_;
    QMetaObject::Connection connection_;
};

} // namespace results
