#pragma once

#include "results/printer_device.h"

#include <QDateTime>
#include <QList>

class QPrinter;

namespace results {

// The printer device over QPrinter. Documents go to the system's default printer; where the
// system has none, each document becomes a PDF file in pdfFolder().
//
// A document is kept in memory from its first output to endDoc and only then laid out and
// handed over. That way the widest line of the document is known before the first page is
// drawn, and a listing wider than the page (the all-runs report needs about nine inches at 8
// points) is condensed as a whole, so its columns still line up, instead of being cut off.
class QtPrinter : public PrinterDevice
{
    Q_OBJECT

public:
    enum class Output {
        DefaultPrinter, // the system's default printer, PDF when there is none
        PdfOnly,        // always PDF, even where a printer exists
    };

    explicit QtPrinter(Output output = Output::DefaultPrinter, QObject* parent = nullptr);
    // An open document is still handed over: what was printed is not thrown away.
    ~QtPrinter() override;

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

    // The PDF file of the last document handed over; empty when it went to a printer or when
    // no document has been finished yet.
    QString lastDocumentPath() const { return lastPath_; }
    // Pages of the last document handed over.
    int lastDocumentPageCount() const { return lastPages_; }

    // Where PDF documents go: the folder named by VANTOR_PDF_DIR, or else "Vantor Scoring" in
    // the user's documents folder. Files are named "vantor-<yyyyMMdd>-<HHmmss>-<nnn>.pdf" after
    // the moment the document began, so they sort in printing order.
    static QString pdfFolder();

private:
    // One element of a document, kept until endDoc.
    struct Item
    {
        QString text;
        QString fontName;
        double fontSize = 0;
        bool bold = false;
        QImage image; // not null: a picture instead of a line
    };
    struct Document
    {
        PrinterSettings settings;
        QDateTime begun;
        QString printerName; // empty: PDF
        QString pdfFolder;
        QList<Item> items;
    };

    // The first output of a document: decides where it goes and fails early when it cannot.
    void beginDocument();
    // Lays the document out on `printer` and returns the number of pages.
    static int render(QPrinter& printer, const QList<Item>& items);

    Output output_;
    PrinterSettings settings_;
    bool open_ = false;
    Document document_;
    QString lastPath_;
    int lastPages_ = 0;
};

} // namespace results
