#pragma once

#include <QLineEdit>
#include <functional>

class QPainter;

namespace shell {

// The one-pixel border the screens' flat boxes have.
void drawBoxBorder(QPainter& p, const QRect& box, const QColor& colour);

// A text box with the steps the screens hang on it: one when it gets the focus, one when it
// loses it (normalising what was typed), a filter for typed characters and a handler for the
// Enter key. The steps run after Qt's own handling of the event.
//
// Flat: the base colour with a thin border (the highlight colour while it has the focus). The
// style's shaded, rounded panel costs several times the text each time a box is painted again,
// and the timing screen changes dozens of boxes with every accepted run.
class FieldBox : public QLineEdit
{
    Q_OBJECT

public:
    // Returns the character to pass on to the box, or 0 to swallow the key.
    using KeyFilter = std::function<int(int character)>;

    explicit FieldBox(QWidget* parent = nullptr);

    void setKeyFilter(KeyFilter filter) { keyFilter_ = std::move(filter); }
    // Runs after every typed character the filter let through (or swallowed).
    void setAfterKey(std::function<void()> step) { afterKey_ = std::move(step); }
    // Enter (either key) runs this instead of reaching the box.
    void setEnterHandler(std::function<void()> handler) { enter_ = std::move(handler); }

signals:
    void gotFocus();
    void lostFocus();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Where the box draws its text itself, as the text box would: false when the text box's
    // own drawing is needed (focus, selection, a text wider than the box).
    bool drawTextItself(QPointF& at, QRect& area);

    KeyFilter keyFilter_;
    std::function<void()> afterKey_;
    std::function<void()> enter_;
};

} // namespace shell
