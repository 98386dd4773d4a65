#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace shell {

// A QR code (by Debian's libqrencode) of an address a phone should open: its modules, row by
// row, without the quiet zone around them.
class QrCode
{
public:
    // Empty (width() 0) when the text is too long for any code.
    explicit QrCode(const QByteArray& text);

    int width() const { return width_; }
    bool dark(int x, int y) const { return dark_[std::size_t(y) * std::size_t(width_) + x]; }

    // The code as an SVG image, one unit a module and the quiet zone of four around it.
    QByteArray svg() const;
    // For a terminal: two rows of modules to a line in half blocks, dark on light. With `ansi`
    // the light is painted too (black on white), so that it reads on a dark terminal as well.
    QString terminal(bool ansi) const;
    // As an image of `scale` pixels a module, quiet zone included.
    QImage image(int scale) const;

private:
    int width_ = 0;
    std::vector<bool> dark_;
};

} // namespace shell
