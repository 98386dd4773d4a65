#pragma once

#include "results/printer_device.h"

#include <QList>
#include <QSize>
#include <QStringList>
#include <functional>

namespace results {

// One printed line with the font state it was printed at.
struct RecordedLine
{
    QString text;
    QString fontName;
    double fontSize = 0;
    bool bold = false;

    bool operator==(const RecordedLine&) const = default;
};

struct RecordedImage
{
    QSize size;
    int atLine = 0; // number of lines of the document printed before it
};

struct RecordedDocument
{
    PrinterSettings settings; // as they stood when the document began
    QList<RecordedLine> lines;
    QList<RecordedImage> images;
    bool ended = false;
    bool failed = false; // its endDoc threw; the document was dropped

    QStringList texts() const;
};

// A printer for tests: keeps every document with its lines and font states, and a log of every
// call in order. It can be told to fail, so the tests of a printing command can check how the
// command goes on after a failing step.
class RecordingPrinter : public PrinterDevice
{
    Q_OBJECT

public:
    using PrinterDevice::PrinterDevice;

    void setPrintQuality(int dpi) override;
    void setColorMode(int mode) override;
    void setCopies(int count) override;
    void setFontName(const QString& name) override;
    void setFontSize(double points) override;
    void setFontBold(bool bold) override;
    void printLine(const QString& text) override;
    void printImage(const QImage& image) override;
    void endDoc() override;

    PrinterSettings settings() const override { return settings_; }
    bool hasOpenDocument() const override { return open_; }

    const QList<RecordedDocument>& documents() const { return documents_; }
    // Every call, in order: "PrintQuality 300", "ColorMode 1", "Copies 1",
    // "FontName Courier New", "FontSize 8", "FontBold on", "Print <text>", "Image 640x480",
    // "EndDoc". A call that threw carries " [failed]".
    const QStringList& operations() const { return operations_; }

    // The next `count` operations (any call above) throw PrinterError with `message` and have
    // no effect, except that a failing endDoc drops the open document.
    void failNextOperations(int count,
                            const QString& message = QStringLiteral("No printer is available."));
    // Every operation fails until switched off: a system without a printer.
    void setFailAll(bool fail, const QString& message = QStringLiteral("No printer is available."));

    // Forgets documents and calls; settings stay.
    void clear();

private:
    // Logs the call; throws when a failure is due.
    void enter(const QString& operation);
    // A call the settings refused: its log entry gets the failure mark.
    void markFailed();
    // Records a settings call, then applies it; a refused value marks the call failed.
    void applySetting(const QString& operation, const std::function<void()>& apply);
    RecordedDocument& currentDocument();

    PrinterSettings settings_;
    QList<RecordedDocument> documents_;
    QStringList operations_;
    bool open_ = false;
    int failCount_ = 0;
    bool failAll_ = false;
    QString failMessage_;
};

} // namespace results
