#include "timing/shown_box.h"

#include "shell/field_box.h"

#include <QAccessible>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace timing {

namespace {

constexpr int kMargin = 3;

// The laid-out texts of every shown box, per face. Two generations: a text is kept while it is
// used again before the newer one fills, so the memory stays bounded however long the event.
class LaidOutTexts
{
public:
    QStaticText get(const QString& text, const QFont& font)
    {
        Face& face = faceOf(font);
        if (const auto it = face.young.constFind(text); it != face.young.cend())
            return *it;
        QStaticText shown;
        if (const auto it = face.old.constFind(text); it != face.old.cend()) {
            shown = *it;
        } else {
            // A copy of a text already drawn in this face is laid out once for drawing; a new
            // one would be laid out again on its first drawing.
            shown = face.last;
            shown.setText(text);
            shown.size(); // lays it out now, in the face it was prepared for
        }
        if (face.young.size() >= kGeneration) {
            face.old = std::move(face.young);
            face.young.clear();
        }
        face.young.insert(text, shown);
        face.last = shown;
        return shown;
    }

private:
    static constexpr qsizetype kGeneration = 512;

    struct Face
    {
        QFont font;
        QStaticText last;
        QHash<QString, QStaticText> young;
        QHash<QString, QStaticText> old;
    };

    Face& faceOf(const QFont& font)
    {
        for (Face& f : faces_) {
            if (f.font == font)
                return f;
        }
        Face& f = faces_.emplace_back();
        f.font = font;
        f.last.setTextFormat(Qt::PlainText);
        f.last.prepare(QTransform(), font);
        return f;
    }

    std::deque<Face> faces_;
};

LaidOutTexts& laidOutTexts()
{
    static LaidOutTexts texts;
    return texts;
}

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
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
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

void ShownBox::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange) {
        laidOut_ = false;
        updateGeometry();
    }
    QWidget::changeEvent(e);
}

void ShownBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& palette = this->palette();
    p.fillRect(rect(), palette.brush(QPalette::Base));
    if (!text_.isEmpty()) {
        if (!laidOut_ || shown_.text() != text_) {
            shown_ = laidOutTexts().get(text_, font());
            laidOut_ = true;
        }
        const QRect area = rect().adjusted(kMargin, 0, -kMargin, 0);
        const QSizeF size = shown_.size();
        qreal x = area.left();
        if (alignment_ & Qt::AlignHCenter)
            x += (area.width() - size.width()) / 2;
        else if (alignment_ & Qt::AlignRight)
            x = area.right() + 1 - size.width();
        // A text longer than the box shows its start, cut at the margin.
        const bool fits = size.width() <= area.width();
        x = std::max(x, qreal(area.left()));
        if (!fits)
            p.setClipRect(area);
        p.setFont(font());
        p.setPen(palette.color(QPalette::Text));
        p.drawStaticText(QPointF(x, (height() - size.height()) / 2), shown_);
        if (!fits)
            p.setClipping(false);
    }
    shell::drawBoxBorder(p, rect(), palette.color(QPalette::Mid));
}

} // namespace timing
