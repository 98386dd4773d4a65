#include "shell/flat_box.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

namespace shell {

namespace {

// Two generations: a text is kept while it is used again before the newer one fills.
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

} // namespace

QStaticText laidOutText(const QString& text, const QFont& font)
{
    static LaidOutTexts texts;
    return texts.get(text, font);
}

namespace {

// Two generations by size: a picture is kept while it is shown again before the newer
// generation fills.
class KeptPictures
{
public:
    const QImage& get(const QByteArray& key, const std::function<QImage()>& draw)
    {
        if (const auto it = young_.constFind(key); it != young_.cend())
            return *it;
        QImage picture;
        if (const auto it = old_.constFind(key); it != old_.cend())
            picture = *it;
        else
            picture = draw();
        if (youngBytes_ >= kGenerationBytes) {
            old_ = std::move(young_);
            young_.clear();
            youngBytes_ = 0;
        }
        youngBytes_ += picture.sizeInBytes();
        return *young_.insert(key, picture);
    }

private:
    static constexpr qsizetype kGenerationBytes = 4 * 1024 * 1024;

    QHash<QByteArray, QImage> young_;
    QHash<QByteArray, QImage> old_;
    qsizetype youngBytes_ = 0;
};

// The faces drawn in, numbered in the order they came.
int faceNumber(const QFont& font)
{
    static std::vector<QFont> faces;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (faces[i] == font)
            return int(i);
    }
    faces.push_back(font);
    return int(faces.size() - 1);
}

QImage drawBox(const QWidget& widget, const FlatBox& look)
{
    const qreal ratio = widget.devicePixelRatioF();
    QImage picture(look.box.size() * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    QPainter p(&picture);
    p.translate(-look.box.topLeft());
    const QPalette& palette = widget.palette();
    // Two fills, the border's and the base inside it: the quickest way the painter has.
    p.fillRect(look.box, look.border);
    p.fillRect(look.box.adjusted(1, 1, -1, -1), palette.brush(look.group, QPalette::Base));
    if (look.text.isEmpty())
        return picture;
    const QStaticText text = laidOutText(look.text, widget.font());
    const bool fits = look.textAt.x() >= look.textArea.left() &&
                      look.textAt.x() + text.size().width() <= look.textArea.right() + 1;
    if (!fits)
        p.setClipRect(look.textArea);
    p.setFont(widget.font());
    p.setPen(palette.color(look.group, QPalette::Text));
    p.drawStaticText(look.textAt, text);
    return picture;
}

} // namespace

PictureKey::PictureKey(const QWidget& widget, QSize size)
{
    add(widget.palette().cacheKey());
    add(faceNumber(widget.font()));
    add(size.width());
    add(size.height());
    add(widget.devicePixelRatioF());
}

PictureKey& PictureKey::add(const QString& text)
{
    bytes_.append(reinterpret_cast<const char*>(text.constData()),
                  text.size() * qsizetype(sizeof(QChar)));
    // The length closes the text, so that two texts side by side cannot read as others.
    return add(text.size());
}

const QImage& keptPicture(const PictureKey& key, const std::function<QImage()>& draw)
{
    static KeptPictures pictures;
    return pictures.get(key.bytes(), draw);
}

void drawFlatBox(QPainter& p, const QWidget& widget, const FlatBox& look)
{
    PictureKey key(widget, look.box.size());
    key.add(int(look.group))
        .add(look.border.rgba())
        .add(qRound((look.textAt.x() - look.box.x()) * 64))
        .add(qRound((look.textAt.y() - look.box.y()) * 64))
        .add(look.textArea.translated(-look.box.topLeft()))
        .add(look.text);
    p.drawImage(look.box.topLeft(), keptPicture(key, [&] { return drawBox(widget, look); }));
}

} // namespace shell
