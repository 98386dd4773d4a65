#include "shell/field_box.h"

#include <QKeyEvent>

namespace shell {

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
