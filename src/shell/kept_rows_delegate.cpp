/*
 * Paints a list row by blitting a stored image of it, which the base delegate draws the first time
 * that content is asked for. Rows that are selected, focused, hovered, empty in size or without a
 * widget go straight to the base delegate.
 */
#include "shell/kept_rows_delegate.h"

#include "shell/flat_box.h"

#include <QPainter>

namespace shell {

void KeptRowsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    constexpr QStyle::State kDrawnAnew =
        QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
    const QWidget* view = option.widget;
    if (!view || (option.state & kDrawnAnew) || option.rect.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    PictureKey key(*view, option.rect.size());
    key.add(int(option.state)).add(text);
    const QImage& row = keptPicture(key, [&] {
        const qreal ratio = view->devicePixelRatioF();
        // At ratio 2 a 200 by 20 row gets 400 by 40 pixels, still painted in 200 by 20
        // coordinates.
        QImage picture(option.rect.size() * ratio, QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
        QPainter p(&picture);
        // The view's own base, which it fills under its rows.
        p.fillRect(QRect(QPoint(0, 0), option.rect.size()), option.palette.brush(QPalette::Base));
        // Moved to the origin, since a row at y = 60 would fall outside its own 20-high picture.
        QStyleOptionViewItem at = option;
        at.rect.moveTopLeft(QPoint(0, 0));
        QStyledItemDelegate::paint(&p, at, index);
        return picture;
    });
    painter->drawImage(option.rect.topLeft(), row);
}

} // namespace shell
