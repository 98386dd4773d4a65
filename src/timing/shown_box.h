#pragma once

#include <QWidget>

namespace timing {

// A box that shows a text and takes no typing (the last cars, the standing, the announcer's
// window, the fastest times), flat like the screen's typed boxes and laid out like them.
//
// Not a text box: some hundred of these change with every accepted run, and a text box lays
// its text out again on every change (and again when painted) for editing it never gets here.
// This one keeps the text, asks for a repaint when it changes and shows it from the picture
// kept of what it shows (shell::drawFlatBox): the announcer's panels and the last cars pass
// their texts on from one car to the next, so most of what a box is given has just been drawn
// for another box of the same size.
class ShownBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit ShownBox(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // Repaints only when the text differs from what is shown.
    void setText(const QString& text);
    void clear() { setText(QString()); }
    // A longer text is cut to this many characters, as a text box with a maximum length does.
    void setMaxLength(int length) { maxLength_ = length; }

    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);

    // The size of a one-line text box in the same face.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    int maxLength_ = 32767;
};

} // namespace timing
