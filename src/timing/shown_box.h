#pragma once

#include <QLineEdit>
#include <QStaticText>

namespace timing {

// A box that shows a text and takes no typing (the last cars, the standing, the announcer's
// window), flat like the screen's other boxes. It draws its text itself from a laid-out copy
// kept until the text changes: some hundred such boxes change with every accepted run, and the
// text box's own painting (the style's panel, the text laid out again) costs several times more.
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
