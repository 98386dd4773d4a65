#include "shell/field_box.h"

#include "shell/flat_box.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

namespace shell {

void drawBoxBorder(QPainter& p, const QRect& box, const QColor& colour)
{
    // Four filled lines: the quickest way the painter has.
    p.fillRect(box.left(), box.top(), box.width(), 1, colour);
    p.fillRect(box.left(), box.bottom(), box.width(), 1, colour);
    p.fillRect(box.left(), box.top(), 1, box.height(), colour);
    p.fillRect(box.right(), box.top(), 1, box.height(), colour);
}

FieldBox::FieldBox(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    // The box paints every pixel of itself, so what lies under it is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setTextMargins(2, 1, 2, 1);
}

bool FieldBox::drawTextItself(QPointF& at, QRect& area)
{
    // Only a box that shows its whole text plainly, with no cursor or selection to draw: the
    // text box's own drawing is kept for the box being typed into and for a text it would
    // scroll.
    if (hasFocus() || hasSelectedText() || echoMode() != Normal ||
        (text().isEmpty() && !placeholderText().isEmpty()))
        return false;
    if (text().isEmpty())
        return true;
    const QSizeF size = laidOutText(text(), font()).size();
    // Where the text box puts its line: inside its text margins and a margin of its own, in
    // the middle of the height, a pixel wider than the text.
    constexpr int kLineMargin = 2;
    const QRect r = rect().marginsRemoved(textMargins());
    const QFontMetrics fm = fontMetrics();
    const int lineHeight = std::max(qRound(size.height()), fm.height());
    int top = r.y() + (r.height() - lineHeight + 1) / 2;
    if (alignment() & Qt::AlignTop)
        top = r.y() + 1;
    else if (alignment() & Qt::AlignBottom)
        top = r.y() + r.height() - lineHeight - 1;
    area = QRect(r.x() + kLineMargin, top, r.width() - 2 * kLineMargin, lineHeight);
    const int used = qRound(size.width()) + 1;
    if (used > area.width())
        return false;
    int scroll = 0;
    if (alignment() & Qt::AlignRight)
        scroll = used - area.width() + 1;
    else if (alignment() & Qt::AlignHCenter)
        scroll = (used - area.width()) / 2;
    at = QPointF(area.x() - scroll, top);
    return true;
}

void FieldBox::paintEvent(QPaintEvent* e)
{
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    QPointF at;
    QRect area;
    if (drawTextItself(at, area)) {
        QPainter p(this);
        drawFlatBox(p, *this, {rect(), group, palette().color(QPalette::Mid), text(), at, area});
        return;
    }
    {
        QPainter p(this);
        p.fillRect(rect(), palette().brush(group, QPalette::Base));
    }
    // Without its frame the box draws its base, text, cursor and selection.
    QLineEdit::paintEvent(e);
    QPainter p(this);
    drawBoxBorder(p, rect(), palette().color(hasFocus() ? QPalette::Highlight : QPalette::Mid));
}

void FieldBox::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    emit gotFocus();
}

void FieldBox::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    emit lostFocus();
}

void FieldBox::keyPressEvent(QKeyEvent* e)
{
    if (enter_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        enter_();
        return;
    }
    const QString text = e->text();
    if (keyFilter_ && text.size() == 1 && text.at(0).unicode() >= 32) {
        const int passed = keyFilter_(text.at(0).unicode());
        if (passed == 0)
            e->accept();
        else
            QLineEdit::keyPressEvent(e);
        if (afterKey_)
            afterKey_();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

} // namespace shell
