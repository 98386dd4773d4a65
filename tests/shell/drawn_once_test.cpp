// What is drawn once and shown again from a kept picture must look exactly as drawing it anew
// would: a typed box that is not being typed into (nothing may move when the operator clicks
// into it) and the rows of a list.
#include "shell/field_box.h"
#include "shell/kept_rows_delegate.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The text box's own drawing, as the typed box does it while it has the focus (less the
// focus colour of the border).
class TextBoxDrawing : public QLineEdit
{
public:
    TextBoxDrawing()
    {
        setFrame(false);
        setTextMargins(2, 1, 2, 1);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        {
            QPainter p(this);
            p.fillRect(rect(), palette().brush(group, QPalette::Base));
        }
        QLineEdit::paintEvent(e);
        QPainter p(this);
        shell::drawBoxBorder(p, rect(), palette().color(QPalette::Mid));
    }
};

template <class Box>
QImage drawn(const QString& text, Qt::Alignment alignment, const QFont& font, bool enabled,
             QSize size)
{
    Box box;
    box.setFont(font);
    box.setAlignment(alignment);
    box.setText(text);
    box.setEnabled(enabled);
    box.resize(size);
    return box.grab().toImage();
}

TEST(FieldBox, DrawsItsTextWhereTheTextBoxWould)
{
    QFont big = QApplication::font();
    big.setPointSizeF(18);
    big.setBold(true);
    QFont plain = QApplication::font();
    plain.setStyleStrategy(QFont::PreferNoShaping);
    const struct
    {
        const char* text;
        Qt::Alignment alignment;
        QFont font;
        bool enabled;
        QSize size;
    } cases[] = {
        {"45.123", Qt::AlignLeft | Qt::AlignVCenter, QApplication::font(), true, {60, 22}},
        {"45.123", Qt::AlignHCenter | Qt::AlignVCenter, big, true, {300, 39}},
        {"2", Qt::AlignRight | Qt::AlignVCenter, plain, true, {53, 22}},
        {"ES", Qt::AlignLeft | Qt::AlignVCenter, plain, false, {53, 22}},
        {"", Qt::AlignLeft | Qt::AlignVCenter, plain, true, {53, 22}},
        // Wider than the box: the text box scrolls it, and draws it itself.
        {"CIVIC SI WITH A VERY LONG NAME", Qt::AlignLeft | Qt::AlignVCenter, plain, true, {80, 22}},
        {"SMITH-JONES", Qt::AlignLeft | Qt::AlignTop, plain, true, {150, 30}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const QImage expected = drawn<TextBoxDrawing>(text, c.alignment, c.font, c.enabled, c.size);
        // Twice: drawn the first time, from the kept picture the second.
        for (int time = 0; time < 2; ++time)
            EXPECT_EQ(drawn<shell::FieldBox>(text, c.alignment, c.font, c.enabled, c.size),
                      expected)
                << c.text << " " << c.alignment;
    }
}

QImage listDrawn(bool kept, int selectedRow)
{
    QListWidget list;
    if (kept)
        list.setItemDelegate(new shell::KeptRowsDelegate(&list));
    list.addItems({"4 STS GREEN - RSX", "7 STS JONES - CIVIC SI WITH A VERY LONG NAME",
                   "12 ES SMITH - MIATA", "33 ES BROWN - MX5"});
    if (selectedRow >= 0)
        list.setCurrentRow(selectedRow);
    list.resize(180, 90);
    return list.grab().toImage();
}

TEST(KeptRowsDelegate, RowsLookAsTheStyleDrawsThem)
{
    for (const int selected : {-1, 2}) {
        // Twice: drawn the first time, from the kept pictures the second.
        EXPECT_EQ(listDrawn(true, selected), listDrawn(false, selected)) << selected;
        EXPECT_EQ(listDrawn(true, selected), listDrawn(false, selected)) << selected;
    }
}

} // namespace
