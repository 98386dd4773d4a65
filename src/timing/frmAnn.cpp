/*
 * Builds the announcer's window: three car panels side by side, then the "Overall" frame, then the
 * "Last Run Info" frame. The constructor calls one build method per frame. Each method creates its
 * boxes through box(), which names a box and lists it in boxes_, and stores the pointer in a
 * public member that the filling code writes through. The three panels share buildPanel and differ
 * in their caption and name table. Nothing here reads the event file, so a fresh window shows
 * placeholder texts in its result rows and empty boxes elsewhere.
 */
#include "timing/frmAnn.h"

#include "timing/shown_box.h"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace timing {

namespace {

// The names of one panel's boxes: number, class, driver, car, the prefixes of the run and cone
// boxes (1 to 6 follow), best, best PAX, the three places, the three deltas shown and the two
// hidden ones.
enum Name {
    // The enumerators index kPrevious, kCurrent and kNext, so their order must be that of the
    // strings in all three tables. Inserting one here without a string at the same place in each
    // table shifts every later name by one box.
    kNumb,
    kClass,
    kDriver,
    kCar,
    kRunPrefix,
    kPylonPrefix,
    kBest,
    kPax,
    kPaxPos,
    kOvrPos,
    kClassPos,
    kDelta1st,
    kDeltaPax,
    kDeltaFTD,
    kDeltaBest,
    kDeltaLast,
    // Last on purpose: its value is the number of names and sizes the tables. A table with too few
    // strings still compiles and ends in null pointers.
    kNames
};

// The names are written out rather than put together from a prefix, since the panels do not agree:
// the class box is txtPrevCarClass here but txtCurrClass in the current panel, and the first delta
// is txtPrevDeltaClass1st against txtCurrDelta1st.
const char* const kPrevious[kNames] = {
    "txtPrevCarNumb",  "txtPrevCarClass", "txtPrevDriver",    "txtPrevCar",
    "txtPrevR",        "txtPrevP",        "txtPrevBest",      "txtPrevPax",
    "txtPrevPaxPos",   "txtPrevOvrPos",   "txtPrevClassPos",  "txtPrevDeltaClass1st",
    "txtPrevDeltaPax", "txtPrevDeltaFTD", "txtPrevDeltaBest", "txtPrevDeltaLast"};
const char* const kCurrent[kNames] = {
    "txtCurrCarNumb",  "txtCurrClass",    "txtCurrDriver",    "txtCurrCar",
    "txtCurrR",        "txtCurrP",        "txtCurrBest",      "txtCurrPax",
    "txtCurrPaxPos",   "txtCurrOvrPos",   "txtCurrClassPos",  "txtCurrDelta1st",
    "txtCurrDeltaPax", "txtCurrDeltaFTD", "txtCurrDeltaBest", "txtCurrDeltaLast"};
const char* const kNext[kNames] = {
    "txtNextCarNumb",  "txtNextCarClass", "txtNextDriver",    "txtNextCar",
    "txtNextR",        "txtNextP",        "txtNextBest",      "txtNextPax",
    "txtNextPaxPos",   "txtNextOvrPos",   "txtNextClassPos",  "txtNextDelta1st",
    "txtNextDeltaPax", "txtNextDeltaFTD", "txtNextDeltaBest", "txtNextDeltaLast"};

// Placeholders for a result that does not exist yet. buildPanel puts them into the result rows, so
// a panel that has not been filled shows a time or place nobody would take for a good one.
const QString kNoTime = QStringLiteral("999.999");
const QString kNoPlace = QStringLiteral("999");

// The size goes in through setPointSizeF because the run rows use 9.75 points, which the integer
// setter could not hold.
QFont sized(qreal points, bool bold = false)
{
    QFont f;
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The rows of a frame packed close: the window is laid out for 1280 by 1024 and must still fit
// a laptop's screen of 768 lines with its taskbar and title bar, in the same type sizes.
template <class Layout> Layout* packed(Layout* layout)
{
    // Returns the layout it was given, so a call can wrap the `new` expression and keep the
    // concrete layout type.
    layout->setContentsMargins(6, 2, 6, 4);
    // A grid has a vertical spacing of its own and a QHBoxLayout has none. The check is made at
    // compile time, so the call is left out for the row in buildLastRun and one template serves
    // both.
    if constexpr (requires { layout->setVerticalSpacing(1); })
        layout->setVerticalSpacing(1);
    return layout;
}

// The label belongs to `parent` and is deleted with it, so callers need not keep the pointer.
QLabel* label(const QString& text, QWidget* parent, const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    return l;
}

} // namespace

frmAnn::frmAnn(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAnn"));
    setWindowTitle(QStringLiteral("Announcer"));
    // A window of its own beside the timing screen; the operator's keys stay there.
    setWindowFlag(Qt::Window, true);
    // Showing the window leaves the active window active, and NoFocus below keeps the window
    // itself out of the focus order. Without the first, opening the announcer would take the keys
    // from the operator in the middle of an entry.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(sized(12));

    auto* panels = new QHBoxLayout;
    panels->addWidget(
        buildPanel(previous, "fraPrevious", QStringLiteral("Previous Driver"), kPrevious));
    panels->addWidget(
        buildPanel(current, "fraCurrent", QStringLiteral("Current Driver"), kCurrent));
    panels->addWidget(buildPanel(next, "Frame1", QStringLiteral("Next Driver"), kNext));

    // Created on the window, so this layout becomes its layout. `panels` has no owner until
    // addLayout hands it over.
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(6, 4, 6, 4);
    main->setSpacing(2);
    main->addLayout(panels);
    main->addWidget(buildOverall());
    main->addWidget(buildLastRun());
    // Takes up spare height at the bottom, so the frames stay packed at the top when the window is
    // made taller.
    main->addStretch(1);
    // As wide as the screen the announcer reads at 1280 by 1024, less what lies off its left.
    resize(1240, sizeHint().height());
}

// Every text box of the window must be made here: boxes_ is what textBoxes() returns, and a box
// created directly would be missing from it. The list keeps the order of creation.
ShownBox* frmAnn::box(const QString& name, QWidget* parent)
{
    auto* b = new ShownBox(parent);
    b->setObjectName(name);
    boxes_.append(b);
    return b;
}

// Fills `p` with the boxes it creates and returns the frame for the caller to place. `names` must
// have kNames entries, as it is indexed by Name without a check. The grid has four columns: labels
// at the left, and wide boxes spanning several columns.
QGroupBox* frmAnn::buildPanel(Panel& p, const char* frameName, const QString& caption,
                              const char* const* names)
{
    p.frame = new QGroupBox(caption, this);
    p.frame->setObjectName(QLatin1String(frameName));
    QWidget* f = p.frame;
    auto* grid = packed(new QGridLayout(f));
    const QFont names12 = sized(12);
    const QFont runs = sized(9.75);
    const auto named = [&](Name n) { return box(QLatin1String(names[n]), f); };

    p.carNumb = named(kNumb);
    p.carClass = named(kClass);
    p.driver = named(kDriver);
    p.car = named(kCar);
    for (ShownBox* b : {p.carNumb, p.carClass, p.driver, p.car})
        b->setFont(names12);
    // Four characters of the widest kind, whatever the face.
    const int four = QFontMetrics(names12).horizontalAdvance(QStringLiteral("WWWW")) + 10;
    // Equal minimum and maximum fix the width, so a long driver or car name cannot squeeze the
    // number and class boxes.
    p.carNumb->setMinimumWidth(four);
    p.carClass->setMinimumWidth(four);
    p.carNumb->setMaximumWidth(four);
    p.carClass->setMaximumWidth(four);
    grid->addWidget(label(QStringLiteral("Car #"), f, names12), 0, 0);
    grid->addWidget(p.carNumb, 0, 1);
    grid->addWidget(label(QStringLiteral("Class"), f, names12), 0, 2, Qt::AlignRight);
    grid->addWidget(p.carClass, 0, 3);
    grid->addWidget(label(QStringLiteral("Driver"), f, names12), 1, 0);
    grid->addWidget(p.driver, 1, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Car"), f, names12), 2, 0);
    grid->addWidget(p.car, 2, 1, 1, 3);

    grid->addWidget(label(QStringLiteral("Time"), f, runs), 3, 1);
    grid->addWidget(label(QStringLiteral("Pylons"), f, runs), 3, 2, 1, 2);
    // Run i goes in grid row 4 + i and its names end in i + 1. For the previous panel, i = 0 gives
    // txtPrevR1 and txtPrevP1 in row 4, and i = 5 gives txtPrevR6 and txtPrevP6 in row 9.
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i + 1);
        ShownBox* time = box(QLatin1String(names[kRunPrefix]) + n, f);
        ShownBox* cones = box(QLatin1String(names[kPylonPrefix]) + n, f);
        time->setFont(runs);
        cones->setFont(runs);
        cones->setMaxLength(2);
        cones->setMaximumWidth(48);
        p.runs[std::size_t(i)] = time;
        p.pylons[std::size_t(i)] = cones;
        grid->addWidget(label(QStringLiteral("Run ") + n, f, runs), 4 + i, 0);
        grid->addWidget(time, 4 + i, 1);
        grid->addWidget(cones, 4 + i, 2, 1, 2, Qt::AlignLeft);
    }

    // Each entry ties a name to the Panel member that receives the box. The member's address is
    // kept, not its value, because it is still null when the table is set up.
    const struct
    {
        Name name;
        ShownBox** to;
        const char* caption;
    } rows[] = {
        {kBest, &p.best, "Best Time"},
        {kPax, &p.pax, "Best Pax"},
        {kPaxPos, &p.paxPos, "Pax Position"},
        {kOvrPos, &p.ovrPos, "Overall Position"},
        {kClassPos, &p.classPos, "Class Position"},
        {kDelta1st, &p.delta1st, "Delta from 1st in class"},
        {kDeltaPax, &p.deltaPax, "Delta from Top Pax"},
        {kDeltaFTD, &p.deltaFTD, "Delta from FTD"},
        {kDeltaBest, &p.deltaBest, "Delta from Best Run"},
        {kDeltaLast, &p.deltaLast, "Delta from Previous Run"},
    };
    // The first row after run 6, which stands in row 9. The ten results take rows 10 to 19.
    int row = 10;
    for (const auto& r : rows) {
        ShownBox* b = named(r.name);
        *r.to = b;
        QLabel* l = label(QLatin1String(r.caption), f, names12);
        grid->addWidget(l, row, 0, 1, 2);
        grid->addWidget(b, row, 2, 1, 2);
        ++row;
        // Places count in whole numbers and get 999; times and deltas get 999.999.
        const bool place = r.name == kPaxPos || r.name == kOvrPos || r.name == kClassPos;
        b->setText(place ? kNoPlace : kNoTime);
        // Two deltas were never worked out; their rows stay out of sight.
        if (r.name == kDeltaBest || r.name == kDeltaLast) {
            // Label and box are both hidden, so the grid gives their rows no height. The box still
            // exists, is listed in textBoxes() and has its pointer in the panel.
            l->hide();
            b->hide();
        }
    }
    grid->setColumnStretch(1, 1);
    return p.frame;
}

QGroupBox* frmAnn::buildOverall()
{
    frmOverallStandings = new QGroupBox(QStringLiteral("Overall"), this);
    frmOverallStandings->setObjectName(QStringLiteral("frmOverallStandings"));
    QWidget* f = frmOverallStandings;
    auto* grid = packed(new QGridLayout(f));
    const QStringList heads = {QStringLiteral("Number"), QStringLiteral("Class"),
                               QStringLiteral("Driver"), QStringLiteral("Car"),
                               QStringLiteral("Time")};
    // Headings start in column 1, as column 0 holds the captions of the two rows below.
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(label(heads[c], f, sized(12)), 0, c + 1);
    const struct
    {
        Fastest* row;
        const char* prefix;
        const char* caption;
    } rows[] = {{&ftd, "txtFtd", "Fastest Time of Day"}, {&fpd, "txtFpd", "Fastest Pax of Day"}};
    for (int r = 0; r < 2; ++r) {
        Fastest& x = *rows[r].row;
        const QString prefix = QLatin1String(rows[r].prefix);
        x.numb = box(prefix + QStringLiteral("Numb"), f);
        x.cls = box(prefix + QStringLiteral("Class"), f);
        x.driver = box(prefix + QStringLiteral("Driver"), f);
        x.car = box(prefix + QStringLiteral("Car"), f);
        x.time = box(prefix + QStringLiteral("Time"), f);
        x.time->setFont(sized(12, true));
        x.numb->setMaximumWidth(80);
        x.cls->setMaximumWidth(80);
        x.time->setMaximumWidth(140);
        grid->addWidget(label(QLatin1String(rows[r].caption), f, sized(12)), r + 1, 0);
        // The order must be that of `heads`, since the index alone decides under which heading a
        // box stands.
        ShownBox* cells[] = {x.numb, x.cls, x.driver, x.car, x.time};
        for (int c = 0; c < 5; ++c)
            grid->addWidget(cells[c], r + 1, c + 1);
    }
    // Columns 3 and 4 are driver and car, the long texts: they share the spare width, while
    // number, class and time are capped above.
    grid->setColumnStretch(3, 2);
    grid->setColumnStretch(4, 2);
    return frmOverallStandings;
}

QGroupBox* frmAnn::buildLastRun()
{
    frmCurrentTime = new QGroupBox(QStringLiteral("Last Run Info"), this);
    frmCurrentTime->setObjectName(QStringLiteral("frmCurrentTime"));
    QWidget* f = frmCurrentTime;
    const QFont large = sized(18);
    auto* row = packed(new QHBoxLayout(f));
    txtTimerDisplay = box(QStringLiteral("txtTimerDisplay"), f);
    txtPylonCount = box(QStringLiteral("txtPylonCount"), f);
    for (ShownBox* b : {txtTimerDisplay, txtPylonCount}) {
        b->setFont(large);
        b->setAlignment(Qt::AlignCenter);
    }
    txtTimerDisplay->setMaximumWidth(200);
    txtPylonCount->setMaximumWidth(100);
    row->addWidget(label(QStringLiteral("Timer:"), f, large));
    row->addWidget(txtTimerDisplay);
    row->addSpacing(40);
    row->addWidget(label(QStringLiteral("Pylons:"), f, large));
    row->addWidget(txtPylonCount);
    // Spare width goes to the right end, which keeps both captions beside their boxes.
    row->addStretch(1);
    return frmCurrentTime;
}

} // namespace timing
