#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <stdexcept>

namespace results {

// A printer operation that could not be carried out: no printer, a PDF file that cannot be
// written, a value the printer does not take. The message is ready to show to the operator;
// the printing command decides whether to show it or to skip the step.
class PrinterError : public std::runtime_error
{
public:
    explicit PrinterError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The settings a printing command sets at its start. They belong to the printer, not to a
// document: they stay as set until the next command changes them.
struct PrinterSettings
{
    int printQuality = 0; // dots per inch; 0 leaves the printer's own resolution
    int colorMode = 0;    // 1 monochrome, 2 colour; 0 leaves the printer's own mode
    int copies = 1;
    QString fontName = QStringLiteral("Courier New");
    double fontSize = 10; // points
    bool fontBold = false;

    // The rules every device applies, so the recording device and the real one agree.
    // An out-of-range value throws PrinterError and leaves the setting as it was.
    void setPrintQuality(int dpi);
    // 1 and 2 are the only modes; any other value leaves the mode unchanged (no error: a
    // caller passing 0 means "whatever the printer has").
    void setColorMode(int mode);
    void setCopies(int count);
    void setFontName(const QString& name);
    void setFontSize(double points);
    void setFontBold(bool bold);

    bool operator==(const PrinterSettings&) const = default;
};

// The printer as the printing commands see it: settings, whole lines at the current font, an
// image of a page, and the end of a document. The first output after the previous end of a
// document begins a new document; a line that does not fit on the current page goes to a new
// page. Every failure throws PrinterError and leaves the device usable for the next document.
class PrinterDevice : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PrinterDevice() override = default;

    virtual void setPrintQuality(int dpi) = 0;
    virtual void setColorMode(int mode) = 0;
    virtual void setCopies(int count) = 0;
    virtual void setFontName(const QString& name) = 0;
    virtual void setFontSize(double points) = 0;
    virtual void setFontBold(bool bold) = 0;

    // Prints one line at the current font and moves to the next line.
    virtual void printLine(const QString& text) = 0;
    // Prints an image (a picture of a window), scaled to fit the page, on a page of its own.
    virtual void printImage(const QImage& image) = 0;
    // Ends the document and hands it over; without a begun document it does nothing.
    virtual void endDoc() = 0;

    virtual PrinterSettings settings() const = 0;
    // True between the first output of a document and its endDoc.
    virtual bool hasOpenDocument() const = 0;

signals:
    // A document was handed over; `destination` names where it went (a PDF file path or a
    // printer name).
    void documentPrinted(const QString& destination);
};

} // namespace results
