/*
 * Imitates a printing device by keeping a log of calls and a list of documents instead of drawing.
 * Each printer call passes through enter, which logs it and throws when a failure is due, before
 * it may touch settings or documents. The first line or picture opens a document through
 * currentDocument, and endDoc closes it.
 */
#include "results/recording_printer.h"

#include <functional>

namespace results {

QStringList RecordedDocument::texts() const
{
    QStringList result;
    result.reserve(lines.size());
    for (const RecordedLine& line : lines)
        result.append(line.text);
    return result;
}

void RecordingPrinter::enter(const QString& operation)
{
    // With a count of 2 the next two calls throw and the third passes; while failAll_ is set the
    // count runs down as well.
    if (failAll_ || failCount_ > 0) {
        if (failCount_ > 0)
            --failCount_;
        operations_.append(operation + QStringLiteral(" [failed]"));
        throw PrinterError(failMessage_);
    }
    operations_.append(operation);
}

// The reference is good only until documents_ grows or is cleared, so callers use it at once.
RecordedDocument& RecordingPrinter::currentDocument()
{
    if (!open_) {
        RecordedDocument document;
        document.settings = settings_;
        documents_.append(document);
        open_ = true;
    }
    return documents_.last();
}

void RecordingPrinter::markFailed()
{
    if (!operations_.isEmpty() && !operations_.last().endsWith(QStringLiteral(" [failed]")))
        operations_.last() += QStringLiteral(" [failed]");
}

void RecordingPrinter::applySetting(const QString& operation, const std::function<void()>& apply)
{
    enter(operation);
    try {
        apply();
    } catch (const PrinterError&) {
        markFailed();
        throw;
    }
}

void RecordingPrinter::setPrintQuality(int dpi)
{
    applySetting(QStringLiteral("PrintQuality %1").arg(dpi),
                 [&] { settings_.setPrintQuality(dpi); });
}

void RecordingPrinter::setColorMode(int mode)
{
    applySetting(QStringLiteral("ColorMode %1").arg(mode), [&] { settings_.setColorMode(mode); });
}

void RecordingPrinter::setCopies(int count)
{
    applySetting(QStringLiteral("Copies %1").arg(count), [&] { settings_.setCopies(count); });
}

void RecordingPrinter::setFontName(const QString& name)
{
    applySetting(QStringLiteral("FontName ") + name, [&] { settings_.setFontName(name); });
}

void RecordingPrinter::setFontSize(double points)
{
    applySetting(QStringLiteral("FontSize %1").arg(points), [&] { settings_.setFontSize(points); });
}

void RecordingPrinter::setFontBold(bool bold)
{
    applySetting(bold ? QStringLiteral("FontBold on") : QStringLiteral("FontBold off"),
                 [&] { settings_.setFontBold(bold); });
}

void RecordingPrinter::printLine(const QString& text)
{
    // Runs first, so a failing call opens no document.
    enter(QStringLiteral("Print ") + text);
    currentDocument().lines.append(
        RecordedLine{text, settings_.fontName, settings_.fontSize, settings_.fontBold});
}

void RecordingPrinter::printImage(const QImage& image)
{
    // Logged before the null check, so a refused picture also shows in the log, with the mark.
    enter(QStringLiteral("Image %1x%2").arg(image.width()).arg(image.height()));
    if (image.isNull()) {
        markFailed();
        throw PrinterError(QStringLiteral("There is no picture to print."));
    }
    RecordedDocument& document = currentDocument();
    document.images.append(RecordedImage{image.size(), int(document.lines.size())});
}

void RecordingPrinter::endDoc()
{
    try {
        enter(QStringLiteral("EndDoc"));
    } catch (const PrinterError&) {
        // Like the real device: a document whose hand-over failed is gone.
        if (open_) {
            documents_.last().failed = true;
            documents_.last().ended = true;
            open_ = false;
        }
        throw;
    }
    // Without an open document the call is logged but no signal goes out.
    if (!open_)
        return;
    documents_.last().ended = true;
    open_ = false;
    // The number counts the documents kept since the last clear, failed ones included.
    emit documentPrinted(QStringLiteral("document %1").arg(documents_.size()));
}

void RecordingPrinter::failNextOperations(int count, const QString& message)
{
    failCount_ = count;
    failMessage_ = message;
}

void RecordingPrinter::setFailAll(bool fail, const QString& message)
{
    // Switching off replaces the message too, which a count still pending would then use.
    failAll_ = fail;
    failMessage_ = message;
}

void RecordingPrinter::clear()
{
    documents_.clear();
    operations_.clear();
    // Pending failures stay in force, as clear touches neither failCount_ nor failAll_.
    open_ = false;
}

} // namespace results
