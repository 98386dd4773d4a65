#include "vantor_tools/print_output.h"

#include "vantor_tools/tool_error.h"

#include "results/printer_qt.h"
#include "store/event_database.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace tools {

QString printToDestination(const QString& pdf,
                           const std::function<QStringList(results::PrinterDevice&)>& print)
{
    // A PDF of our own: printed into a scratch folder, then moved to where it was asked for.
    QTemporaryDir scratch;
    const QByteArray pdfDirBefore = qgetenv("VANTOR_PDF_DIR");
    const bool hadPdfDir = qEnvironmentVariableIsSet("VANTOR_PDF_DIR");
    const auto restorePdfDir = qScopeGuard([&] {
        if (hadPdfDir)
            qputenv("VANTOR_PDF_DIR", pdfDirBefore);
        else
            qunsetenv("VANTOR_PDF_DIR");
    });
    if (!pdf.isEmpty()) {
        if (!scratch.isValid())
            throw ToolError(QStringLiteral("cannot make a scratch folder for the PDF"));
        qputenv("VANTOR_PDF_DIR", QFile::encodeName(scratch.path()));
    }
    results::QtPrinter printer(pdf.isEmpty() ? results::QtPrinter::Output::DefaultPrinter
                                             : results::QtPrinter::Output::PdfOnly);
    const QStringList failures = print(printer);
    if (!failures.isEmpty())
        throw ToolError(QStringLiteral("the printer failed: %1").arg(failures.first()));
    QString where = printer.lastDocumentPath();
    if (!pdf.isEmpty()) {
        if (store::isOpenEventFile(pdf))
            throw ToolError(
                QStringLiteral("%1 is the event file; give another name for the PDF").arg(pdf));
        // raw file access: the PDF asked for, refused above when it is the event file.
        QFile::remove(pdf);
        if (!QFile::rename(where, pdf) && !QFile::copy(where, pdf))
            throw ToolError(QStringLiteral("cannot write %1").arg(pdf));
        where = pdf;
    }
    return where;
}

} // namespace tools
