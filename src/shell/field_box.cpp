#include "shell/field_box.h"

#include <QKeyEvent>
#include <QPainter>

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

void FieldBox::paintEvent(QPaintEvent* e)
{
    {
        QPainter p(this);
        p.fillRect(rect(), palette().brush(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::Base));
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
