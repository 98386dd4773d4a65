#include "results/printer_qt.h"

#include "results/printer_font.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <algorithm>

namespace results {

namespace {

const char* const kPdfDirVariable = "VANTOR_PDF_DIR";

// How one font state is set on the page, in device pixels.
struct LineFace
{
    QFont font;
    double cell = 0;      // advance of one character cell
    double drawScale = 1; // horizontal scale that makes the face's advance one cell
    double lineHeight = 0;
    double ascent = 0;
};

LineFace makeFace(const QString& name, double size, bool bold, QPaintDevice* device)
{
    const PrinterFont resolved = resolvePrinterFont(name, size, bold);
    LineFace face;
    face.font = resolved.font;
    // The regular weight sets the cell, so bold lines keep the same columns.
    QFont regular = resolved.font;
    regular.setBold(false);
    const QFontMetricsF regularMetrics(regular, device);
    const QFontMetricsF drawMetrics(resolved.font, device);
    face.cell = regularMetrics.horizontalAdvance(QLatin1Char('M'));
    // A known pitch caps the cell: at 1200 dpi and 12 characters per inch it is at most 100
    // pixels, so an M of 120 is squeezed and one of 90 keeps its 90.
    if (resolved.charactersPerInch > 0)
        face.cell = std::min(face.cell, device->logicalDpiX() / resolved.charactersPerInch);
    // A bold M of 125 pixels over a cell of 100 gives a scale of 0.8; an advance of zero would
    // divide by zero, so the scale then stays 1.
    const double drawAdvance = drawMetrics.horizontalAdvance(QLatin1Char('M'));
    face.drawScale = drawAdvance > 0 ? face.cell / drawAdvance : 1;
    face.lineHeight = regularMetrics.lineSpacing();
    face.ascent = regularMetrics.ascent();
    return face;
}

// Covers each value makeFace depends on besides the device; a new font property has to join the
// key, or items would share the wrong face.
QString faceKey(const QString& name, double size, bool bold)
{
    return QStringLiteral("%1|%2|%3").arg(name).arg(size).arg(bold ? 1 : 0);
}

// Cells up to the last printed character: trailing blanks take no room on the page.
qsizetype usedCells(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return end;
}

void ensureFolder(const QString& folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw PrinterError(
            QStringLiteral("Cannot create the folder \"%1\" for printed documents.").arg(folder));
}

// Claims a new file name for a document begun at `begun`; the empty file keeps the name taken.
QString reservePdfFile(const QString& folder, const QDateTime& begun)
{
    // Checked again because the folder may have vanished since beginDocument made it.
    ensureFolder(folder);
    const QDir dir(folder);
    const QString stamp = begun.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 100000; ++n) {
        const QString path = dir.filePath(
            QStringLiteral("vantor-%1-%2.pdf").arg(stamp).arg(n, 3, 10, QLatin1Char('0')));
        // raw file access: a new PDF of the program's own, under a name not yet taken.
        QFile file(path);
        // NewOnly makes the test and the claim one step, so a name already taken is not
        // overwritten and the loop moves on to the next number.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!file.exists())
            throw PrinterError(QStringLiteral("Cannot write the PDF file \"%1\": %2")
                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    throw PrinterError(
        QStringLiteral("No free file name for a PDF document in \"%1\".").arg(folder));
}

} // namespace

QtPrinter::QtPrinter(Output output, QObject* parent) : PrinterDevice(parent), output_(output) {}

QtPrinter::~QtPrinter()
{
    // Without the application object there are no fonts to lay the lines out with.
    if (!open_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    try {
        endDoc();
    } catch (const PrinterError&) {
        // Nobody is left to tell; the document is lost either way.
    }
}

QString QtPrinter::pdfFolder()
{
    const QString configured = qEnvironmentVariable(kPdfDirVariable);
    if (!configured.isEmpty())
        return configured;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("Vantor Scoring"));
}

// While a document is open, a new quality, colour mode or copy count waits for the next one, since
// endDoc uses the copy taken by beginDocument.
void QtPrinter::setPrintQuality(int dpi)
{
    settings_.setPrintQuality(dpi);
}

void QtPrinter::setColorMode(int mode)
{
    settings_.setColorMode(mode);
}

void QtPrinter::setCopies(int count)
{
    settings_.setCopies(count);
}

// Font settings, by contrast, apply from the next printLine on, even within an open document.
void QtPrinter::setFontName(const QString& name)
{
    settings_.setFontName(name);
}

void QtPrinter::setFontSize(double points)
{
    settings_.setFontSize(points);
}

void QtPrinter::setFontBold(bool bold)
{
    settings_.setFontBold(bold);
}

void QtPrinter::beginDocument()
{
    if (open_)
        return;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw PrinterError(QStringLiteral("Printing needs the program's windowing system."));
    // Filled as a local and moved in at the end, so a throw on the way leaves no half-open
    // document behind.
    Document document;
    document.settings = settings_;
    document.begun = QDateTime::currentDateTime();
    // An empty printerName is what selects PDF from here to endDoc; with PdfOnly it is simply not
    // filled.
    if (output_ == Output::DefaultPrinter) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (!info.isNull())
            document.printerName = info.printerName();
    }
    if (document.printerName.isEmpty()) {
        document.pdfFolder = pdfFolder();
        ensureFolder(document.pdfFolder);
    }
    document_ = std::move(document);
    open_ = true;
}

void QtPrinter::printLine(const QString& text)
{
    beginDocument();
    document_.items.append(
        Item{text, settings_.fontName, settings_.fontSize, settings_.fontBold, {}});
}

void QtPrinter::printImage(const QImage& image)
{
    // A null image marks an Item as text, so it must not get in here; the test comes first so that
    // a refused picture opens no document.
    if (image.isNull())
        throw PrinterError(QStringLiteral("There is no picture to print."));
    beginDocument();
    Item item;
    item.image = image;
    document_.items.append(item);
}

void QtPrinter::endDoc()
{
    if (!open_)
        return;
    // Whatever happens below, the document is over and the next output begins a new one.
    const Document document = std::move(document_);
    document_ = Document();
    open_ = false;

    QPrinter printer(QPrinter::HighResolution);
    QString path;
    if (document.printerName.isEmpty()) {
        path = reservePdfFile(document.pdfFolder, document.begun);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
    } else {
        printer.setPrinterName(document.printerName);
        if (!printer.isValid())
            throw PrinterError(
                QStringLiteral("The printer \"%1\" is not available.").arg(document.printerName));
    }
    printer.setDocName(QStringLiteral("Vantor Scoring"));
    printer.setCreator(QStringLiteral("Vantor Scoring"));
    if (document.settings.printQuality > 0)
        printer.setResolution(document.settings.printQuality);
    printer.setCopyCount(document.settings.copies);
    if (document.settings.colorMode == 1)
        printer.setColorMode(QPrinter::GrayScale);
    else if (document.settings.colorMode == 2)
        printer.setColorMode(QPrinter::Color);

    int pages = 0;
    try {
        pages = render(printer, document.items);
        if (!path.isEmpty() && QFileInfo(path).size() == 0)
            throw PrinterError(QStringLiteral("The PDF file \"%1\" could not be written.")
                                   .arg(QDir::toNativeSeparators(path)));
    } catch (const PrinterError&) {
        if (!path.isEmpty())
            // raw file access: the PDF this print made. A broken or empty file would pass for a
            // document.
            QFile::remove(path);
        throw;
    }
    lastPath_ = path;
    lastPages_ = pages;
    emit documentPrinted(path.isEmpty() ? document.printerName : path);
}

int QtPrinter::render(QPrinter& printer, const QList<Item>& items)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (printer.outputFormat() == QPrinter::PdfFormat)
            throw PrinterError(QStringLiteral("Cannot write the PDF file \"%1\".")
                                   .arg(QDir::toNativeSeparators(printer.outputFileName())));
        throw PrinterError(QStringLiteral("The printer \"%1\" did not take the document.")
                               .arg(printer.printerName()));
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const double pageWidth = page.width();
    const double pageHeight = page.height();

    QHash<QString, LineFace> faces;
    // By value: a later insert may move the stored faces.
    auto faceFor = [&](const Item& item) -> LineFace {
        const QString key = faceKey(item.fontName, item.fontSize, item.bold);
        auto found = faces.find(key);
        if (found == faces.end())
            found = faces.insert(key, makeFace(item.fontName, item.fontSize, item.bold, &printer));
        return found.value();
    };

    // One horizontal scale for the whole document keeps every column where it belongs.
    double widest = 0;
    // The first pass only measures. With 132 cells of 70 pixels, 9240 in all, on a page 8400 wide,
    // fit is about 0.91; narrower documents stay at 1 and are not stretched.
    for (const Item& item : items) {
        if (item.image.isNull())
            widest = std::max(widest, double(usedCells(item.text)) * faceFor(item).cell);
    }
    const double fit = widest > pageWidth ? pageWidth / widest : 1.0;

    int pages = 1;
    double y = 0; // top of the next line on the current page
    auto newPage = [&] {
        if (!printer.newPage())
            throw PrinterError(QStringLiteral("The printer could not begin a new page."));
        ++pages;
        y = 0;
    };

    for (const Item& item : items) {
        if (!item.image.isNull()) {
            if (y > 0)
                newPage();
            painter.resetTransform();
            const QSizeF size = QSizeF(item.image.size()).scaled(page.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(QPointF(0, 0), size), item.image);
            // Makes a following item begin a new page, yet adds no blank page when the picture
            // comes last.
            y = pageHeight; // the picture has the page to itself
            continue;
        }
        const LineFace face = faceFor(item);
        // With a page height of 6400 and lines of 130, 49 lines fill 6370 and the 50th moves on.
        // The test for y keeps a line taller than the page from leaving an empty page before it.
        if (y > 0 && y + face.lineHeight > pageHeight)
            newPage();
        const double baseline = y + face.ascent;
        painter.setFont(face.font);
        // Each word is placed at its own cell, so a face whose advance is not exactly the cell
        // cannot push later columns out of line.
        const QString& text = item.text;
        qsizetype column = 0;
        while (column < text.size()) {
            if (text.at(column).isSpace()) {
                ++column;
                continue;
            }
            qsizetype end = column;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
            // Scaling happens around the word's start, since the text is drawn at the origin:
            // column 10, a cell of 50 and a fit of 0.8 put it at 400.
            painter.setTransform(QTransform(face.drawScale * fit, 0, 0, 1,
                                            double(column) * face.cell * fit, baseline));
            painter.drawText(QPointF(0, 0), text.mid(column, end - column));
            column = end;
        }
        // Blank lines draw nothing but still take their height.
        y += face.lineHeight;
    }
    if (!painter.end())
        throw PrinterError(QStringLiteral("The document could not be finished."));
    return pages;
}

} // namespace results
