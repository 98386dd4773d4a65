/*
 * Appends texts, times and numbers to one growing byte buffer. Each writer asks room() for its
 * bytes, which counts them in used_ before they are filled in. The current column follows from
 * used_ minus lineStart_, which endLine() moves, so a line end written through text() would not
 * reset it.
 */
#include "results/file_text.h"

#include <algorithm>

namespace results {

using store::RunTime;

namespace {

char latin1(QChar c)
{
    return c.unicode() < 0x100 ? char(c.unicode()) : '?';
}

} // namespace

FileText& FileText::text(QStringView item)
{
    // Over the UTF-16 units, a loop the compiler turns into vector instructions.
    const char16_t* in = item.utf16();
    const qsizetype n = item.size();
    // This pointer holds only until the next room() call, which may move the buffer.
    char* out = room(n);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = in[i] < 0x100 ? char(in[i]) : '?';
    return *this;
}

FileText& FileText::html(QStringView item)
{
    // Most texts hold no mark-up character: copied whole.
    const auto markup = [](QChar c) { return c == u'&' || c == u'<' || c == u'>' || c == u'"'; };
    if (std::none_of(item.begin(), item.end(), markup))
        return text(item);
    for (const QChar c : item) {
        switch (c.unicode()) {
        case u'&':
            text("&amp;");
            break;
        case u'<':
            text("&lt;");
            break;
        case u'>':
            text("&gt;");
            break;
        case u'"':
            text("&quot;");
            break;
        default:
            *room(1) = latin1(c);
            break;
        }
    }
    return *this;
}

FileText& FileText::time(RunTime time)
{
    char form[RunTime::kFixedChars];
    return put(form, time.toFixed(3, form));
}

FileText& FileText::time(RunTime time, int width)
{
    char form[RunTime::kFixedChars];
    const int n = time.toFixed(3, form);
    // Six characters in width 8 get two blanks first; a negative difference adds none.
    return blanks(width - n).put(form, n);
}

FileText& FileText::number(int value)
{
    text(value < 0 ? "-" : " ");
    return digits(value < 0 ? -qint64(value) : qint64(value)).text(" ");
}

FileText& FileText::digits(qint64 value)
{
    char reversed[24];
    int n = 0;
    // Negated as unsigned, because the lowest qint64 has no positive counterpart.
    quint64 rest = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        reversed[n++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        reversed[n++] = '-';
    char* out = room(n);
    while (n > 0)
        *out++ = reversed[--n];
    return *this;
}

FileText& FileText::tab(int column)
{
    if (column < 1)
        column = 1;
    // After four bytes the next column is 5: tab(5) adds nothing, tab(4) starts a new line with
    // three blanks.
    if (used_ - lineStart_ + 1 > column)
        endLine();
    return blanks(column - (used_ - lineStart_ + 1));
}

} // namespace results
