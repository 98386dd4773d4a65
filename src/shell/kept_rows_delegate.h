#pragma once

#include <QStyledItemDelegate>

namespace shell {

// Draws a list's rows as the style does, from pictures kept of them (shell::keptPicture): when
// the first car leaves the staged list every row below it moves up, and each would otherwise be
// laid out and drawn again. For lists whose rows show a text and nothing else; a selected row,
// the row with the keyboard focus and the row under the mouse are drawn by the style itself.
class KeptRowsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace shell
