#include "timing/shown_box.h"

#include "shell/field_box.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace timing {

namespace {

constexpr int kMargin = 3;

} // namespace

ShownBox::ShownBox(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setFrame(false);
    // The box paints every pixel of itself, so what lies under it is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    shown_.setTextFormat(Qt::PlainText);
}

void ShownBox::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange)
        laidOut_ = false;
    QLineEdit::changeEvent(e);
}

void ShownBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().brush(QPalette::Base));
    const QString text = this->text();
    if (!text.isEmpty()) {
        if (!laidOut_ || shown_.text() != text) {
            shown_.setText(text);
            shown_.prepare(QTransform(), font());
            laidOut_ = true;
        }
        const QRect area = rect().adjusted(kMargin, 0, -kMargin, 0);
        const QSizeF size = shown_.size();
        qreal x = area.left();
        if (alignment() & Qt::AlignHCenter)
            x += (area.width() - size.width()) / 2;
        else if (alignment() & Qt::AlignRight)
            x = area.right() + 1 - size.width();
        // A text longer than the box shows its start.
        x = std::max(x, qreal(area.left()));
        p.save();
        p.setClipRect(area);
        p.setFont(font());
        p.setPen(palette().color(QPalette::Text));
        p.drawStaticText(QPointF(x, (height() - size.height()) / 2), shown_);
        p.restore();
    }
    shell::drawBoxBorder(p, rect(), palette().color(QPalette::Mid));
}

} // namespace timing
