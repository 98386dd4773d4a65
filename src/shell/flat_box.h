#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <functional>
#include <type_traits>

class QFont;
class QPainter;
class QWidget;

namespace shell {

// The laid-out copy of a text in a face, for drawing with QPainter::drawStaticText. The copies
// are shared by every box of every screen: a text passed from one box to another (the cars of
// the announcer's panels, the last cars) is laid out once. The store is bounded, so the memory
// stays the same however long the event day.
QStaticText laidOutText(const QString& text, const QFont& font);

// What a kept picture shows, as bytes: the widget's palette and face, the picture's size and
// whatever else its drawing depends on.
class PictureKey
{
public:
    PictureKey(const QWidget& widget, QSize size);

    template <class Value> PictureKey& add(const Value& value)
    {
        static_assert(std::is_trivially_copyable_v<Value>);
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    PictureKey& add(const QString& text);

    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// The picture kept under `key`, drawn by `draw` the first time it is asked for. A picture drawn
// once is shown again as one copy of pixels, where drawing it again would blend every letter
// anew. The pictures kept are bounded in memory: the oldest not shown again are let go.
const QImage& keptPicture(const PictureKey& key, const std::function<QImage()>& draw);

// A flat box as a widget shows it: its base inside a one-pixel border, and a text whose top
// left is at `textAt`, cut at `textArea` when it is wider (both in the widget's coordinates).
struct FlatBox
{
    QRect box;
    QPalette::ColorGroup group = QPalette::Active;
    QColor border;
    QString text;
    QPointF textAt;
    QRect textArea;
};

// Draws `look` in `widget`'s font and palette, from a kept picture: a box that shows what a box
// of the same size showed before (the announcer's panels and the last cars pass their texts on
// from one car to the next) is one copy.
void drawFlatBox(QPainter& p, const QWidget& widget, const FlatBox& look);

} // namespace shell
