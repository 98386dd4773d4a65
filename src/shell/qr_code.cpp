/*
 * Encodes a text into a square of light and dark modules and draws it as SVG, terminal text or a
 * picture. The constructor encodes once; the three drawings only read the stored modules and add
 * the quiet zone themselves. A text that could not be encoded leaves width 0 and draws as a blank
 * quiet zone.
 */
#include "shell/qr_code.h"

#include <qrencode.h>

namespace shell {

namespace {

constexpr int kQuiet = 4; // the light border a reader needs, in modules

} // namespace

QrCode::QrCode(const QByteArray& text)
{
    // Level M: an address stays readable on a creased or sunlit poster.
    QRcode* code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return;
    width_ = code->width;
    dark_.resize(std::size_t(width_) * std::size_t(width_));
    // Each byte of the library's data carries other flags too; the lowest bit alone tells dark
    // from light.
    for (std::size_t i = 0; i < dark_.size(); ++i)
        dark_[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
}

QByteArray QrCode::svg() const
{
    const int side = width_ + 2 * kQuiet;
    QByteArray path;
    for (int y = 0; y < width_; ++y)
        for (int x = 0; x < width_; ++x)
            if (dark(x, y))
                path += 'M' + QByteArray::number(x + kQuiet) + ' ' +
                        QByteArray::number(y + kQuiet) + "h1v1h-1z";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + QByteArray::number(side) +
           ' ' + QByteArray::number(side) +
           "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" "
           "fill=\"#fff\"/><path fill=\"#000\" d=\"" +
           path + "\"/></svg>\n";
}

QString QrCode::terminal(bool ansi) const
{
    // Outside the code counts as light, which gives the quiet zone and the lower half of the last
    // line: 21 modules make 29 rows, so 15 lines.
    const auto at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width_ && y < width_ && dark(x, y);
    };
    QString text;
    for (int y = -kQuiet; y < width_ + kQuiet; y += 2) {
        if (ansi)
            text += QStringLiteral("\x1b[30;47m");
        for (int x = -kQuiet; x < width_ + kQuiet; ++x) {
            const bool top = at(x, y);
            const bool bottom = at(x, y + 1);
            text += top && bottom ? QChar(0x2588)
                    : top         ? QChar(0x2580)
                    : bottom      ? QChar(0x2584)
                                  : QChar(' ');
        }
        if (ansi)
            text += QStringLiteral("\x1b[0m");
        text += QLatin1Char('\n');
    }
    return text;
}

QImage QrCode::image(int scale) const
{
    const int side = (width_ + 2 * kQuiet) * scale;
    QImage img(side, side, QImage::Format_Grayscale8);
    img.fill(255);
    for (int y = 0; y < width_; ++y)
        for (int x = 0; x < width_; ++x)
            if (dark(x, y))
                for (int dy = 0; dy < scale; ++dy) {
                    uchar* line = img.scanLine((y + kQuiet) * scale + dy);
                    std::fill_n(line + (x + kQuiet) * scale, scale, uchar(0));
                }
    return img;
}

} // namespace shell
