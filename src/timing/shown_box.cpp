#include "timing/shown_box.h"

#include "shell/field_box.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <deque>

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

} // namespace

ShownBox::ShownBox(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setFrame(false);
    // The box paints every pixel of itself, so what lies under it is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ShownBox::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange)
        laidOut_ = false;
    QLineEdit::changeEvent(e);
}

void ShownBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& palette = this->palette();
    p.fillRect(rect(), palette.brush(QPalette::Base));
    const QString text = this->text();
    if (!text.isEmpty()) {
        if (!laidOut_ || shown_.text() != text) {
            shown_ = laidOutTexts().get(text, font());
            laidOut_ = true;
        }
        const QRect area = rect().adjusted(kMargin, 0, -kMargin, 0);
        const QSizeF size = shown_.size();
        qreal x = area.left();
        if (alignment() & Qt::AlignHCenter)
            x += (area.width() - size.width()) / 2;
        else if (alignment() & Qt::AlignRight)
            x = area.right() + 1 - size.width();
        // A text longer than the box shows its start.
        x = std::max(x, qreal(area.left()));
        p.setClipRect(area);
        p.setFont(font());
        p.setPen(palette.color(QPalette::Text));
        p.drawStaticText(QPointF(x, (height() - size.height()) / 2), shown_);
        p.setClipping(false);
    }
    shell::drawBoxBorder(p, rect(), palette.color(QPalette::Mid));
}

} // namespace timing
