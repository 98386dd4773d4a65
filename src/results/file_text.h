#pragma once

#include "store/run_time.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstring>

namespace results {

// The text of a result file as its bytes: one byte per character in Latin-1 (a character
// outside it becomes "?"), each line ended by CR LF, items laid out as the print rules lay out
// a PrintLine (results/print_rules.h): one after the other, Tab(n) fills with blanks to column
// n, or goes on at column n of a new line when the line is past it.
//
// Built straight as bytes, without a QString per line or per file: an event of 50,000 cars
// makes some 75 MB of files, and a detour through UTF-16 text doubles what passes through
// memory.
class FileText
{
public:
    explicit FileText(qsizetype reserve = 0) { bytes_.resize(reserve); }

    FileText& text(QStringView item);
    // Fixed ASCII text, copied as it is.
    FileText& text(QLatin1String ascii) { return put(ascii.data(), ascii.size()); }
    template <std::size_t N> FileText& text(const char (&ascii)[N])
    {
        return put(ascii, qsizetype(N - 1));
    }
    // Text for a web page: & < > " as entities, so that a browser shows it as typed.
    FileText& html(QStringView item);
    // "##0.000".
    FileText& time(store::RunTime time);
    // "##0.000" right-aligned in `width`; a wider time (1000 s or more) is written as it is,
    // unaligned, rather than failing the line.
    FileText& time(store::RunTime time, int width);
    // The number form of the print rules: a blank or a minus sign, the digits, a blank.
    FileText& number(int value);
    // The digits alone, with a minus sign when negative.
    FileText& digits(qint64 value);
    FileText& tab(int column);
    FileText& endLine()
    {
        put("\r\n", 2);
        lineStart_ = used_;
        return *this;
    }
    // A line that holds one blank, as blank lines are printed.
    FileText& blankLine() { return text(" ").endLine(); }

    QByteArray take()
    {
        bytes_.resize(used_);
        used_ = lineStart_ = 0;
        return std::move(bytes_);
    }

private:
    // Room for `n` more bytes at the end: the file grows by doubling, and each item is copied
    // in place (appending to a QByteArray item by item costs more than the copying).
    char* room(qsizetype n)
    {
        if (used_ + n > bytes_.size())
            bytes_.resize(std::max(2 * bytes_.size(), used_ + n + 4096));
        char* at = bytes_.data() + used_;
        used_ += n;
        return at;
    }
    FileText& put(const char* bytes, qsizetype n)
    {
        std::memcpy(room(n), bytes, std::size_t(n));
        return *this;
    }
    FileText& blanks(qsizetype n)
    {
        if (n > 0)
            std::memset(room(n), ' ', std::size_t(n));
        return *this;
    }

    QByteArray bytes_; // the file so far is its first used_ bytes
    qsizetype used_ = 0;
    qsizetype lineStart_ = 0;
};

} // namespace results
