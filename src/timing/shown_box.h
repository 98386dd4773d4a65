#pragma once

#include <QLineEdit>
#include <QStaticText>

namespace timing {

// A box that shows a text and takes no typing (the last cars, the standing, the announcer's
// window), flat like the screen's other boxes. It draws its text itself from a laid-out copy
// kept until the text changes: some hundred such boxes change with every accepted run, and the
// text box's own painting (the style's panel, the text laid out again) costs several times more.
// The laid-out copies are shared by every shown box: the announcer's panels and the last cars
// pass their texts on from one car to the next, so most texts a box is given have just been
// laid out for another box in the same face.
class ShownBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit ShownBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QStaticText shown_;
    bool laidOut_ = false;
};

} // namespace timing
