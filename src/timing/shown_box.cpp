#include "timing/shown_box.h"

#include "shell/flat_box.h"

#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <utility>
#include <vector>

namespace timing {

namespace {

constexpr int kMargin = 3;

// The sizes a frameless one-line text box asks for in a face, measured once per face on such a
// box, so that a layout of shown boxes comes out exactly as one of text boxes would.
struct BoxSizes
{
    QSize hint;
    QSize minimum;
};

const BoxSizes& boxSizes(const QFont& font)
{
    static std::vector<std::pair<QFont, BoxSizes>> measured;
    for (const auto& [f, sizes] : measured) {
        if (f == font)
            return sizes;
    }
    QLineEdit sample;
    sample.setFrame(false);
    sample.setFont(font);
    return measured.emplace_back(font, BoxSizes{sample.sizeHint(), sample.minimumSizeHint()})
        .second;
}

} // namespace

ShownBox::ShownBox(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // As wide as the layout makes it, one line high: the policy of a one-line text box.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The box paints every pixel of itself, so what lies under it is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
}

void ShownBox::setText(const QString& text)
{
    const QString kept = text.size() > maxLength_ ? text.left(maxLength_) : text;
    if (kept == text_)
        return;
    text_ = kept;
    update();
    // What a screen reader reads out for the box.
    setAccessibleName(text_);
}

void ShownBox::setAlignment(Qt::Alignment alignment)
{
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    update();
}

QSize ShownBox::sizeHint() const
{
    return boxSizes(font()).hint;
}

QSize ShownBox::minimumSizeHint() const
{
    return boxSizes(font()).minimum;
}

void ShownBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& palette = this->palette();
    QPointF at;
    if (!text_.isEmpty()) {
        const QSizeF size = shell::laidOutText(text_, font()).size();
        const QRect area = rect().adjusted(kMargin, 0, -kMargin, 0);
        qreal x = area.left();
        if (alignment_ & Qt::AlignHCenter)
            x += (area.width() - size.width()) / 2;
        else if (alignment_ & Qt::AlignRight)
            x = area.right() + 1 - size.width();
        // A text longer than the box shows its start.
        at = QPointF(std::max(x, qreal(area.left())), (height() - size.height()) / 2);
    }
    shell::drawFlatBox(p, *this,
                       {rect(), palette.currentColorGroup(), palette.color(QPalette::Mid), text_,
                        at, rect().adjusted(kMargin, 0, -kMargin, 0)});
}

} // namespace timing
