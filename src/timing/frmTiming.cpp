/*
 * Builds the timing screen, wires its controls to their handlers and starts the parts that live
 * beside it: the announcer's window, the live results server and the two serial links. The
 * constructor creates the widgets first, then the connections, then those parts. load() opens the
 * event file and puts the screen in its starting state. Button clicks, Enter in the staging boxes
 * and timer messages reach their handlers through runGuarded, so they all run as commands of the
 * shell. Handlers get at the entries through entries(), which throws when no event file is open.
 */
#include "timing/frmTiming.h"

#include "serial/link.h"
#include "serial/link_factory.h"
#include "shell/command_guard.h"
#include "shell/dialogs.h"
#include "shell/event_backup.h"
#include "shell/field_box.h"
#include "shell/kept_rows_delegate.h"
#include "shell/settings.h"
#include "shell/status_line.h"
#include "store/db_error.h"
#include "store/event_handles.h"
#include "timing/frmAnn.h"
#include "timing/live_results.h"
#include "timing/shown_box.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace timing {

namespace {

// Centred vertically so that a caption lines up with the box beside it, whatever height the grid
// row takes.
QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// Creates an input box whose objectName is its given name. A `maxLength` of 0 sets no limit and
// leaves the box at its default, as the time boxes need; 4, 30, 2 and 1 are the limits used for
// keys, names, cones and the group.
template <class Box = shell::FieldBox> Box* box(const char* name, int maxLength, QWidget* parent)
{
    auto* b = new Box(parent);
    b->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        b->setMaxLength(maxLength);
    return b;
}

ShownBox* shownBox(const QString& name, QWidget* parent)
{
    // The boxes of the last-car panel and the standing are shown, not typed into; a long name
    // or car shows its start.
    auto* b = new ShownBox(parent);
    b->setObjectName(name);
    return b;
}

// An empty `tip` sets no tooltip, which is why some calls below pass {}. The name becomes the
// objectName, like that of the boxes.
QPushButton* button(const char* name, const QString& caption, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    // Enter on a focused button presses it: the operator types a number, Enter, Enter.
    b->setAutoDefault(true);
    b->setObjectName(QLatin1String(name));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

// For the two boxes of the pending run, which have to be read at a glance while cars are running.
QFont bigBold()
{
    QFont f;
    f.setPointSize(20);
    f.setBold(true);
    return f;
}

} // namespace

// The order matters: connectHandlers uses the buttons and boxes that buildScreen creates, and
// would connect null pointers if it came first. The serial links come last, so a message that
// arrives finds the whole screen in place.
frmTiming::frmTiming(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTiming"));
    setWindowTitle(QStringLiteral("Timing"));
    {
        // The screen's texts are plain Latin letters and digits, which need no shaping: dozens
        // of them change with every accepted run, and shaping each costs more than drawing it.
        QFont f = font();
        // Set on the window, the strategy passes down to the child widgets, so it need not be
        // repeated for each box.
        f.setStyleStrategy(QFont::PreferNoShaping);
        setFont(f);
    }
    buildScreen();
    connectHandlers();
    // A child of this screen for its lifetime, yet a window of its own, because frmAnn sets the
    // window flag on itself. cmdExit_Click therefore closes it separately.
    announcer = new frmAnn(this);
    liveResults = new LiveResults(this);

    comTimer = serial::createLink(this, QStringLiteral("comTimer"));
    comLogging = serial::createLink(this, QStringLiteral("comLogging"));
    // Timer messages arrive from the event loop and not from a click, so they need the same guard
    // as a button's command.
    connect(comTimer, &serial::Link::onComm, this,
            [this] { runGuarded([this] { comTimer_OnComm(); }); });
    // Whatever the log printer sends back is read and thrown away.
    connect(comLogging, &serial::Link::onComm, this, [this] { comLogging->input(); });
    keepLinesOpen();
}

frmTiming::~frmTiming() = default;

// Lays out last car and current car side by side, with timer, reports and the status line below
// them, and the staging column at the right. The group boxes are created as children of the screen
// and move to `page` once their layouts are added to its layout.
void frmTiming::buildScreen()
{
    auto* left = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addWidget(buildLastCar(), 1);
    top->addWidget(buildCurrentCar(), 1);
    left->addLayout(top);
    left->addWidget(buildTimer());
    left->addWidget(buildReports());
    left->addStretch(1);
    statusLine = new shell::StatusLine(this);
    left->addWidget(statusLine);

    // Where the screen is smaller than the layout (a netbook, large system type), the screen
    // scrolls rather than reaching past the screen's edge: every box keeps its size and stays in
    // reach. On a laptop's 1280 by 800 or 1366 by 768, taskbar and all, nothing scrolls.
    auto* page = new QWidget;
    // `page` gets its complete layout before setWidget is called, as QScrollArea requires; the
    // scroll area then owns the page.
    auto* main = new QHBoxLayout(page);
    // Spare width is shared three to one between the main part and the staging column.
    main->addLayout(left, 3);
    main->addWidget(buildStaging(), 1);
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    // Lets the page grow with the window. Without it the page would keep its own size, and a
    // maximised window would show empty space around it.
    scroller->setWidgetResizable(true);
    scroller->setWidget(page);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->addWidget(scroller);
    // Not maximised, the smallest size that shows all of it.
    resize(page->minimumSizeHint());
}

// Creates the three slots of cars that have run, one grid row each, with the cone buttons below.
// Each slot's boxes go into lastSlots, where other methods reach them by index.
QGroupBox* frmTiming::buildLastCar()
{
    fraLastCar = new QGroupBox(QStringLiteral("Last Car"), this);
    fraLastCar->setObjectName(QStringLiteral("fraLastCar"));
    auto* grid = new QGridLayout(fraLastCar);
    const QStringList heads = {QStringLiteral("Car #"), QStringLiteral("Class"),
                               QStringLiteral("Time"),  QStringLiteral("Pyl"),
                               QStringLiteral("Name"),  QStringLiteral("Car")};
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(label(heads[c], fraLastCar), 0, c);

    // Written out because the names follow no rule: the first row has txtLastCarnumb and
    // txtLastClass, the second txtLastCarNumb2 and txtLastCarClass2. Each row must keep the order
    // of `heads` and of `parts` below.
    const char* names[3][6] = {
        {"txtLastCarnumb", "txtLastClass", "txtLastTime", "txtLastPylons", "txtLastDriver",
         "txtLastCar"},
        {"txtLastCarNumb2", "txtLastCarClass2", "txtLastTime2", "txtLastPylons2", "txtLastDriver2",
         "txtLastCar2"},
        {"txtLastCarNumb3", "txtLastCarClass3", "txtLastTime3", "txtLastPylons3", "txtLastDriver3",
         "txtLastCar3"},
    };
    // Slot s stands in grid row s + 1, under the headings of row 0: slot 0 in row 1, slot 2 in row
    // 3. The cone buttons then take row 4.
    for (int s = 0; s < 3; ++s) {
        LastSlot& slot = lastSlots[std::size_t(s)];
        // Addresses of the slot's members, so that the inner loop can store each new box in its
        // place. The members' values are still null here.
        ShownBox** parts[6] = {&slot.number, &slot.cls,    &slot.time,
                               &slot.pylons, &slot.driver, &slot.car};
        for (int c = 0; c < 6; ++c) {
            *parts[c] = shownBox(QLatin1String(names[s][c]), fraLastCar);
            grid->addWidget(*parts[c], s + 1, c);
        }
        slot.number->setMaximumWidth(60);
        slot.cls->setMaximumWidth(60);
        slot.time->setMaximumWidth(80);
        slot.pylons->setMaximumWidth(40);
    }
    // These are second names for the boxes of slot 0, not further widgets. Text set through either
    // shows in the same box, and the two agree only as long as lastSlots[0] keeps its pointers, so
    // cars must move between slots by their texts.
    txtLastCarnumb = lastSlots[0].number;
    txtLastClass = lastSlots[0].cls;
    txtLastTime = lastSlots[0].time;
    txtLastPylons = lastSlots[0].pylons;
    txtLastDriver = lastSlots[0].driver;
    txtLastCar = lastSlots[0].car;

    cmdAddCone =
        button("cmdAddCone", QStringLiteral("Add Cone"),
               QStringLiteral("Adds a cone to the last car that ran when call comes in late."),
               fraLastCar);
    cmdSubCone = button("cmdSubCone", QStringLiteral("Sub Cone"), {}, fraLastCar);
    auto* row = new QHBoxLayout;
    row->addWidget(cmdAddCone);
    row->addWidget(cmdSubCone);
    row->addStretch(1);
    grid->addLayout(row, 4, 0, 1, 6);
    // The empty row 5 takes the spare height, so the slots stay together at the top when the panel
    // beside this one is taller.
    grid->setRowStretch(5, 1);
    return fraLastCar;
}

// Columns 0 to 3 hold the car's data and columns 4 to 6 its runs, both in the same grid rows, so a
// change of row on one side has to be checked against the other.
QGroupBox* frmTiming::buildCurrentCar()
{
    fraCurrentCar = new QGroupBox(QStringLiteral("Current Car"), this);
    fraCurrentCar->setObjectName(QStringLiteral("fraCurrentCar"));
    auto* grid = new QGridLayout(fraCurrentCar);
    QWidget* f = fraCurrentCar;

    // Number and class are limited to the four characters that the key parts of an entry have (see
    // carNumberKey and classKey), so nothing typed here would be cut when it is made into a key.
    txtCurrentNumber = box("txtCurrentNumber", 4, f);
    txtCurrentClass = box("txtCurrentClass", 4, f);
    txtCurrentDriver = box("txtCurrentDriver", 30, f);
    txtCurrentCar = box("txtCurrentCar", 30, f);
    txtCurrentBump = box("txtCurrentBump", 4, f);
    txtCurrentPaxClass = box("txtCurrentPaxClass", 4, f);
    txtCurrentClassGroup = box("txtCurrentClassGroup", 1, f);
    txtCurrentClassGroup->setToolTip(
        QStringLiteral("Sorting Group A=mod,B=Prep,C=*SP,D=stk,E=STS*,SM*,F=other"));
    txtCurrentBest = box("txtCurrentBest", 0, f);
    txtCurrentBestPax = box("txtCurrentBestPax", 0, f);
    // Number and class start locked: a disabled box takes neither focus nor typing, so a stray key
    // cannot turn the shown car into another entry.
    txtCurrentNumber->setEnabled(false);
    txtCurrentClass->setEnabled(false);

    grid->addWidget(label(QStringLiteral("Car #"), f), 0, 0);
    grid->addWidget(txtCurrentNumber, 0, 1);
    grid->addWidget(label(QStringLiteral("Class"), f), 0, 2);
    grid->addWidget(txtCurrentClass, 0, 3);
    grid->addWidget(label(QStringLiteral("Driver"), f), 1, 0);
    grid->addWidget(txtCurrentDriver, 1, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Car"), f), 2, 0);
    grid->addWidget(txtCurrentCar, 2, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Bump"), f), 3, 0);
    grid->addWidget(txtCurrentBump, 3, 1);
    grid->addWidget(label(QStringLiteral("Pax"), f), 3, 2);
    grid->addWidget(txtCurrentPaxClass, 3, 3);
    grid->addWidget(label(QStringLiteral("Group"), f), 4, 0);
    grid->addWidget(txtCurrentClassGroup, 4, 1);
    grid->addWidget(label(QStringLiteral("Best"), f), 5, 0);
    grid->addWidget(txtCurrentBest, 5, 1);
    grid->addWidget(label(QStringLiteral("Pax"), f), 5, 2);
    grid->addWidget(txtCurrentBestPax, 5, 3);

    grid->addWidget(label(QStringLiteral("Time"), f), 0, 5);
    grid->addWidget(label(QStringLiteral("Pylons"), f), 0, 6);
    // Run i + 1 gets the boxes txtCurrentTime and txtCurrentPylon with that number at the end, in
    // grid row i + 1: i = 0 gives txtCurrentTime1 in row 1. Row 0 has the headings.
    for (int i = 0; i < store::kRunCount; ++i) {
        const QByteArray t = "txtCurrentTime" + QByteArray::number(i + 1);
        const QByteArray p = "txtCurrentPylon" + QByteArray::number(i + 1);
        txtCurrentTime[std::size_t(i)] = box(t.constData(), 0, f);
        // Two characters are enough for 99, the cone count that stands for a DNF.
        txtCurrentPylon[std::size_t(i)] = box(p.constData(), 2, f);
        txtCurrentPylon[std::size_t(i)]->setMaximumWidth(40);
        grid->addWidget(label(QStringLiteral("Run %1").arg(i + 1), f), i + 1, 4);
        grid->addWidget(txtCurrentTime[std::size_t(i)], i + 1, 5);
        grid->addWidget(txtCurrentPylon[std::size_t(i)], i + 1, 6);
    }

    cmdChangeCarClass = button(
        "cmdChangeCarClass", QStringLiteral("Unlock"),
        QStringLiteral("Press to allow changes to Car and Class, verify Bump, Pax, & Group"), f);
    cmdNextCar = button("cmdNextCar", QStringLiteral("Next"),
                        QStringLiteral("Move all cars forward one position"), f);
    cmdRollBack = button("cmdRollBack", QStringLiteral("&Back"),
                         QStringLiteral("Roll all cars back one position"), f);
    cmdUpdateCurrent = button("cmdUpdateCurrent", QStringLiteral("&Save Chgs"),
                              QStringLiteral("Write changed information to database"), f);
    auto* row = new QHBoxLayout;
    row->addWidget(cmdChangeCarClass);
    row->addWidget(cmdRollBack);
    row->addWidget(cmdNextCar);
    row->addWidget(cmdUpdateCurrent);
    // Row 7 leaves rows 1 to 6 for the runs. With a seventh run the last run would land in the row
    // of these buttons, so a larger store::kRunCount needs this row moved down.
    grid->addLayout(row, 7, 0, 1, 7);
    return fraCurrentCar;
}

// Holds the pending run (time and cones) with the buttons that decide on it, and at the side the
// state of the timer line and log printer line with the mode boxes.
QGroupBox* frmTiming::buildTimer()
{
    fraTimer = new QGroupBox(QStringLiteral("Timer"), this);
    fraTimer->setObjectName(QStringLiteral("fraTimer"));
    QWidget* f = fraTimer;
    auto* grid = new QGridLayout(f);

    txtInputTime = box("txtInputTime", 0, f);
    txtInputPylons = box("txtInputPylons", 2, f);
    txtInputPylons->setToolTip(
        QStringLiteral("Press numeric pad +/- to add or delete cones. * or 99 pylons is a DNF"));
    // The casts give the braced list a single element type, QLineEdit*, which is all that the font
    // and the alignment need.
    for (QLineEdit* b :
         {static_cast<QLineEdit*>(txtInputTime), static_cast<QLineEdit*>(txtInputPylons)}) {
        b->setFont(bigBold());
        b->setAlignment(Qt::AlignCenter);
    }
    txtInputPylons->setMaximumWidth(90);

    // The letter after & is the button's Alt shortcut and has to be unique in the window. A, R and
    // F are taken here, and B, S, X, T, G, C, N and V by other buttons. When two buttons share a
    // letter, Qt moves the focus between them and presses neither, which is a reason to leave
    // cmdNextCar without one.
    cmdAcceptTime =
        button("cmdAcceptTime", QStringLiteral("&Accept"),
               QStringLiteral("Add this time to current driver, move staged car to current"), f);
    cmdRejectTime = button("cmdRejectTime", QStringLiteral("&Reject"),
                           QStringLiteral("Clear time from field"), f);
    cmdDNF = button("cmdDNF", QStringLiteral("DN&F"),
                    QStringLiteral("Give current driver 99 pylons and moved to staged"), f);
    cmdResetTimer = button("cmdResetTimer", QStringLiteral("Reset Timer"),
                           QStringLiteral("Reset the communications port to the timer"), f);
    chkFunRunMode = new QCheckBox(QStringLiteral("Fun Runs"), f);
    chkFunRunMode->setObjectName(QStringLiteral("chkFunRunMode"));
    chkFunRunMode->setToolTip(QStringLiteral("Check to automatically print times on log printer as "
                                             "they are received without having to accept."));
    chkPrinterLogging = new QCheckBox(QStringLiteral("Log printer"), f);
    chkPrinterLogging->setObjectName(QStringLiteral("chkPrinterLogging"));
    chkPrinterLogging->setToolTip(QStringLiteral("Select to send times to log printer"));
    // Logging is on from the start. The handler is connected to clicked, which setChecked does not
    // emit, so setting the box here does not run chkPrinterLogging_Click.
    chkPrinterLogging->setChecked(true);
    lblTimerLine = new QLabel(f);
    lblTimerLine->setObjectName(QStringLiteral("lblTimerLine"));
    lblLogPrinterLine = new QLabel(f);
    lblLogPrinterLine->setObjectName(QStringLiteral("lblLogPrinterLine"));
    chkLiveResults = new QCheckBox(QStringLiteral("Live results"), f);
    chkLiveResults->setObjectName(QStringLiteral("chkLiveResults"));
    chkLiveResults->setToolTip(
        QStringLiteral("Serve the standings and the announcer's page to browsers on this machine"));

    grid->addWidget(label(QStringLiteral("Time"), f), 0, 0);
    grid->addWidget(label(QStringLiteral("Pylons"), f), 0, 1);
    grid->addWidget(txtInputTime, 1, 0);
    grid->addWidget(txtInputPylons, 1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdAcceptTime);
    buttons->addWidget(cmdRejectTime);
    buttons->addWidget(cmdDNF);
    // Spans both rows, so the three stacked buttons do not stretch the heading row above the large
    // boxes.
    grid->addLayout(buttons, 0, 2, 2, 1);
    auto* side = new QVBoxLayout;
    auto* timerLine = new QHBoxLayout;
    timerLine->addWidget(cmdResetTimer);
    timerLine->addWidget(lblTimerLine, 1);
    side->addLayout(timerLine);
    side->addWidget(chkFunRunMode);
    auto* printerLine = new QHBoxLayout;
    printerLine->addWidget(chkPrinterLogging);
    printerLine->addWidget(lblLogPrinterLine, 1);
    side->addLayout(printerLine);
    side->addWidget(chkLiveResults);
    grid->addLayout(side, 0, 3, 2, 1);
    grid->setColumnStretch(0, 2);
    return fraTimer;
}

// The standing of the current car and the day's fastest times at the left, the report buttons at
// the right and the exit button across the bottom. Here the buttons are only created and placed;
// connectHandlers gives them their commands.
QGroupBox* frmTiming::buildReports()
{
    fraReports = new QGroupBox(QStringLiteral("Reports"), this);
    fraReports->setObjectName(QStringLiteral("fraReports"));
    QWidget* f = fraReports;
    auto* grid = new QGridLayout(f);
    txtCurrentPosition = shownBox(QStringLiteral("txtCurrentPosition"), f);
    txtFTD = shownBox(QStringLiteral("txtFTD"), f);
    txtFPD = shownBox(QStringLiteral("txtFPD"), f);
    // N/A stands until there is something to show. The width limits keep a long driver and car
    // text from pushing the report buttons aside.
    for (ShownBox* b : {txtCurrentPosition, txtFTD, txtFPD}) {
        b->setText(QStringLiteral("N/A"));
        b->setMinimumWidth(240);
        b->setMaximumWidth(360);
    }
    grid->addWidget(label(QStringLiteral("Position"), f), 0, 0);
    grid->addWidget(txtCurrentPosition, 0, 1);
    grid->addWidget(label(QStringLiteral("FTD"), f), 1, 0);
    grid->addWidget(txtFTD, 1, 1);
    grid->addWidget(label(QStringLiteral("FPD"), f), 2, 0);
    grid->addWidget(txtFPD, 2, 1);
    cmdPrintByClass = button("cmdPrintByClass", QStringLiteral("By Class"),
                             QStringLiteral("Print results by class, then best time"), f);
    cmdPrintOverall = button("cmdPrintOverall", QStringLiteral("Overall"),
                             QStringLiteral("Print results by best time"), f);
    cmdPrintPaxOverall = button("cmdPrintPaxOverall", QStringLiteral("Pax Overall"),
                                QStringLiteral("Print results by best Pax time"), f);
    cmdPrintRawTimes =
        button("cmdPrintRawTimes", QStringLiteral("Raw Times"),
               QStringLiteral("Print results by class, then best time with all times listed"), f);
    cmdQuickResults = button("cmdQuickResults", QStringLiteral("Quick Stats"), {}, f);
    cmdWriteToFile = button("cmdWriteToFile", QStringLiteral("Write to File"),
                            QStringLiteral("Write results to disk files"), f);
    auto* reports = new QGridLayout;
    reports->addWidget(cmdPrintByClass, 0, 0);
    reports->addWidget(cmdPrintOverall, 0, 1);
    reports->addWidget(cmdPrintPaxOverall, 0, 2);
    reports->addWidget(cmdPrintRawTimes, 1, 0);
    reports->addWidget(cmdQuickResults, 1, 1);
    reports->addWidget(cmdWriteToFile, 1, 2);
    cmdLogTopTen = button("cmdLogTopTen", QStringLiteral("Log Top 10"),
                          QStringLiteral("Print Top 10 times on the log printer"), f);
    cmdTimeOfDay = button("cmdTimeOfDay", QStringLiteral("Show Clock"), {}, f);
    reports->addWidget(cmdLogTopTen, 2, 0);
    reports->addWidget(cmdTimeOfDay, 2, 1);
    cmdViewClass = button("cmdViewClass", QStringLiteral("View Class"),
                          QStringLiteral("Show class standings for current driver's class"), f);
    reports->addWidget(cmdViewClass, 2, 2);
    cmdAuditResults = button("cmdAuditResults", QStringLiteral("Audit Results"), {}, f);
    reports->addWidget(cmdAuditResults, 3, 0);
    cmdUpdateAnnounce = button("cmdUpdateAnnounce", QStringLiteral("Announcer"), {}, f);
    reports->addWidget(cmdUpdateAnnounce, 3, 1);
    // The button grid stands beside the three boxes, spanning their rows 0 to 2, which leaves row
    // 3 free for the exit button.
    grid->addLayout(reports, 0, 2, 3, 1);
    cmdExit = button("cmdExit", QStringLiteral("E&xit"),
                     QStringLiteral("Exit htis form and return to the main menu"), f);
    grid->addWidget(cmdExit, 3, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    return fraReports;
}

// Builds the right-hand column from top to bottom: the staged list, the box for staging a single
// car, and the list of drivers. It is a plain widget and not a group box, so its margins are set
// to 0 to line up with the frames at its left.
QWidget* frmTiming::buildStaging()
{
    auto* column = new QWidget(this);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);

    v->addWidget(label(QStringLiteral("Staged"), column));
    lstStagedCars = new QListWidget(column);
    lstStagedCars->setObjectName(QStringLiteral("lstStagedCars"));
    lstStagedCars->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list's frame, items and scroll bars cover all of it: what lies under it is not
    // painted again each time a car leaves the list.
    lstStagedCars->setAttribute(Qt::WA_OpaquePaintEvent);
    // An item view does not take ownership of its delegate. The list is passed as parent so that
    // the delegate is deleted with it.
    lstStagedCars->setItemDelegate(new shell::KeptRowsDelegate(lstStagedCars));
    // Each item is measured once, as it comes: the list lays every item out again whenever one
    // leaves it (every accepted run), and measuring each text anew costs more than the accept.
    connect(lstStagedCars->model(), &QAbstractItemModel::rowsInserted, lstStagedCars,
            [list = lstStagedCars](const QModelIndex&, int first, int last) {
                // `first` and `last` are both included, as the model reports them: adding one car
                // at the end of five gives 5 and 5.
                for (int row = first; row <= last; ++row) {
                    QListWidgetItem* item = list->item(row);
                    // An item that has a size already is left alone. The size is taken from the
                    // text the item has at this moment, so the text must be set before the item
                    // goes into the list; a text set later does not change the stored size.
                    if (item && !item->data(Qt::SizeHintRole).isValid())
                        item->setSizeHint(list->sizeHintForIndex(list->model()->index(row, 0)));
                }
            });
    v->addWidget(lstStagedCars, 2);

    cmdTopCarToCurrent = button("cmdTopCarToCurrent", QStringLiteral("&Top to Currrent"),
                                QStringLiteral("Move every car up in the list"), column);
    cmdClearStagedList = button("cmdClearStagedList", QStringLiteral("Clear List"),
                                QStringLiteral("Clear the staged list"), column);
    cmdDeleteStaged = button("cmdDeleteStaged", QStringLiteral("Delete Car"),
                             QStringLiteral("Delete selected car from the list"), column);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(cmdTopCarToCurrent);
    listButtons->addWidget(cmdClearStagedList);
    listButtons->addWidget(cmdDeleteStaged);
    v->addLayout(listButtons);

    fraStageCar = new QGroupBox(QStringLiteral("Stage a Car"), column);
    fraStageCar->setObjectName(QStringLiteral("fraStageCar"));
    QWidget* f = fraStageCar;
    auto* grid = new QGridLayout(f);
    // The same limits as in the current car panel, so a staged car's texts fit there uncut when
    // the car moves up.
    txtStagedCarnumb = box("txtStagedCarnumb", 4, f);
    txtStagedClass = box("txtStagedClass", 4, f);
    txtStagedDriver = box("txtStagedDriver", 30, f);
    txtStagedCar = box("txtStagedCar", 30, f);
    cmdMoveStagedCarToList = button(
        "cmdMoveStagedCarToList", QStringLiteral("Move Car to Staged List"),
        QStringLiteral("Add the car in the staged car box to the bottom os the staged car list"),
        f);
    // cmdStageCar, cmdStageToCurrent and the two move buttons work with the single car in these
    // boxes; the buttons under the list above work with the cars already staged.
    cmdStageCar = button("cmdStageCar", QStringLiteral("Sta&ge"),
                         QStringLiteral("Clear the staged box and enter a car number, class"), f);
    cmdStageToCurrent = button("cmdStageToCurrent", QStringLiteral("To &Current"),
                               QStringLiteral("Move staged car to current"), f);
    cmdNextStaged = button("cmdNextStaged", QStringLiteral("Move &Next"),
                           QStringLiteral("Move to the next car in numeric order"), f);
    cmdMovePrevious = button("cmdMovePrevious", QStringLiteral("Move Pre&v"),
                             QStringLiteral("Move to the previous car in numeric order"), f);
    grid->addWidget(label(QStringLiteral("#"), f), 0, 0);
    grid->addWidget(txtStagedCarnumb, 0, 1);
    grid->addWidget(label(QStringLiteral("Class"), f), 0, 2);
    grid->addWidget(txtStagedClass, 0, 3);
    grid->addWidget(cmdMoveStagedCarToList, 1, 0, 1, 4);
    grid->addWidget(label(QStringLiteral("Name"), f), 2, 0);
    grid->addWidget(txtStagedDriver, 2, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Car"), f), 3, 0);
    grid->addWidget(txtStagedCar, 3, 1, 1, 3);
    auto* stageButtons = new QGridLayout;
    stageButtons->addWidget(cmdStageCar, 0, 0);
    stageButtons->addWidget(cmdStageToCurrent, 0, 1);
    stageButtons->addWidget(cmdNextStaged, 1, 0);
    stageButtons->addWidget(cmdMovePrevious, 1, 1);
    grid->addLayout(stageButtons, 4, 0, 1, 4);
    v->addWidget(fraStageCar);

    lstDrivers = new QListWidget(column);
    lstDrivers->setObjectName(QStringLiteral("lstDrivers"));
    // A small fixed-pitch face, so the columns of the 55-character lines line up.
    QFont small = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Set as a fraction of a point, which setPointSize could not take. Any other face used here
    // must be fixed-pitch too, or the columns no longer line up.
    small.setPointSizeF(7.5);
    lstDrivers->setFont(small);
    // The lists share the column's spare height two to three, with the larger part for the
    // drivers; the frame between them keeps its own height.
    v->addWidget(lstDrivers, 3);

    cmdStageFromList =
        button("cmdStageFromList", QStringLiteral("Stage Car"),
               QStringLiteral("Stage the selected car to the staged car list"), column);
    cmdCurrentFromList = button("cmdCurrentFromList", QStringLiteral("Make Current"),
                                QStringLiteral("Make the selected car the current driver"), column);
    cmdReloadDriverList = button("cmdReloadDriverList", QStringLiteral("Refresh"),
                                 QStringLiteral("Reload the driver list box"), column);
    auto* driverButtons = new QHBoxLayout;
    driverButtons->addWidget(cmdStageFromList);
    driverButtons->addWidget(cmdCurrentFromList);
    driverButtons->addWidget(cmdReloadDriverList);
    v->addLayout(driverButtons);
    cmdAddDriver = button("cmdAddDriver", QStringLiteral("Add Driver"), {}, column);
    v->addWidget(cmdAddDriver);
    return column;
}

// Makes the connections between the controls and this screen's handlers. It must run once, after
// buildScreen: a second call would connect every button again, and one click would then run its
// command twice.
void frmTiming::connectHandlers()
{
    // Connects a button to a handler through the guard. `handler` is copied into the connected
    // lambda, so the connection stays valid after `on` itself is gone at the end of this method. A
    // new button should be wired through it unless its handler starts commands of its own.
    const auto on = [this](QPushButton* b, void (frmTiming::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
    };
    on(cmdPrintByClass, &frmTiming::cmdPrintByClass_Click);
    on(cmdPrintOverall, &frmTiming::cmdPrintOverall_Click);
    on(cmdPrintPaxOverall, &frmTiming::cmdPrintPaxOverall_Click);
    on(cmdPrintRawTimes, &frmTiming::cmdPrintRawTimes_Click);
    on(cmdQuickResults, &frmTiming::cmdQuickResults_Click);
    on(cmdWriteToFile, &frmTiming::cmdWriteToFile_Click);
    on(cmdLogTopTen, &frmTiming::cmdLogTopTen_Click);
    on(cmdTimeOfDay, &frmTiming::cmdTimeOfDay_Click);
    on(cmdViewClass, &frmTiming::cmdViewClass_Click);
    on(cmdAuditResults, &frmTiming::cmdAuditResults_Click);
    on(cmdUpdateAnnounce, &frmTiming::cmdUpdateAnnounce_Click);
    on(cmdAcceptTime, &frmTiming::cmdAcceptTime_Click);
    on(cmdDNF, &frmTiming::cmdDNF_Click);
    on(cmdRejectTime, &frmTiming::cmdRejectTime_Click);
    on(cmdResetTimer, &frmTiming::cmdResetTimer_Click);
    on(cmdExit, &frmTiming::cmdExit_Click);
    on(cmdNextCar, &frmTiming::cmdNextCar_Click);
    on(cmdTopCarToCurrent, &frmTiming::cmdTopCarToCurrent_Click);
    on(cmdRollBack, &frmTiming::cmdRollBack_Click);
    on(cmdUpdateCurrent, &frmTiming::cmdUpdateCurrent_Click);
    on(cmdChangeCarClass, &frmTiming::cmdChangeCarClass_Click);
    on(cmdAddCone, &frmTiming::cmdAddCone_Click);
    on(cmdSubCone, &frmTiming::cmdSubCone_Click);
    on(cmdMoveStagedCarToList, &frmTiming::cmdMoveStagedCarToList_Click);
    on(cmdStageCar, &frmTiming::cmdStageCar_Click);
    on(cmdNextStaged, &frmTiming::cmdNextStaged_Click);
    on(cmdMovePrevious, &frmTiming::cmdMovePrevious_Click);
    on(cmdStageToCurrent, &frmTiming::cmdStageToCurrent_Click);
    on(cmdDeleteStaged, &frmTiming::cmdDeleteStaged_Click);
    on(cmdClearStagedList, &frmTiming::cmdClearStagedList_Click);
    on(cmdStageFromList, &frmTiming::cmdStageFromList_Click);
    on(cmdCurrentFromList, &frmTiming::cmdCurrentFromList_Click);
    on(cmdReloadDriverList, &frmTiming::cmdReloadDriverList_Click);
    // Not one command: the registration screen it brings up runs commands of its own.
    connect(cmdAddDriver, &QPushButton::clicked, this, &frmTiming::cmdAddDriver_Click);
    // The check boxes use clicked and not toggled. Code can then call setChecked, as
    // chkLiveResults_Click does after a failed start, without running the handler again.
    connect(chkPrinterLogging, &QCheckBox::clicked, this, &frmTiming::chkPrinterLogging_Click);
    connect(chkLiveResults, &QCheckBox::clicked, this, &frmTiming::chkLiveResults_Click);
    // A double click on a driver does the same as selecting the driver and pressing "Stage Car".
    connect(lstDrivers, &QListWidget::itemDoubleClicked, this,
            [this] { runGuarded([this] { cmdStageFromList_Click(); }); });

    // Run boxes select their text on entry; the panel's text boxes normalise on leaving.
    for (int i = 0; i < store::kRunCount; ++i) {
        // Copied into locals so that each lambda captures the box of its own run. The loop index
        // would be out of scope by the time a box gets the focus.
        shell::FieldBox* t = txtCurrentTime[std::size_t(i)];
        shell::FieldBox* p = txtCurrentPylon[std::size_t(i)];
        connect(t, &shell::FieldBox::gotFocus, this, [this, t] { runBox_GotFocus(t, 8); });
        connect(p, &shell::FieldBox::gotFocus, this, [this, p] { runBox_GotFocus(p, 2); });
    }
    // All seven boxes share one handler, which is told which box was left. Number and class are
    // among them although they start disabled: they can lose focus once they have been unlocked.
    for (shell::FieldBox* b : {txtCurrentDriver, txtCurrentCar, txtCurrentBump, txtCurrentPaxClass,
                               txtCurrentClassGroup, txtCurrentClass, txtCurrentNumber})
        connect(b, &shell::FieldBox::lostFocus, this, [this, b] { currentBox_LostFocus(b); });

    // The cone keys act on the pending time from the places the operator types in.
    const auto coneKeys = [this](int key) { return HandleKeyPress(key); };
    // The key filter passes each key to HandleKeyPress, and the after-key hook then calls
    // SetTimerFocus. The car number box below gets the same filter but no such hook, since moving
    // the focus after each key would break off the typing of a number such as 123.
    txtInputPylons->setKeyFilter(coneKeys);
    txtInputPylons->setAfterKey([this] { SetTimerFocus(); });
    txtStagedCarnumb->setKeyFilter(coneKeys);
    // Enter is a command here and goes through the guard like a click. Leaving the class box is
    // connected directly below.
    txtStagedCarnumb->setEnterHandler([this] { runGuarded([this] { txtStagedCarnumb_Enter(); }); });
    txtStagedClass->setEnterHandler([this] { runGuarded([this] { txtStagedClass_Enter(); }); });
    connect(txtStagedClass, &shell::FieldBox::lostFocus, this,
            &frmTiming::txtStagedClass_LostFocus);
    // Leaving the class box fills it with blanks to four characters; entering it again selects
    // them, so a click into it does not leave a full box that takes no more typing.
    // (After the event, so that the mouse press of a click does not undo the selection.)
    connect(txtStagedClass, &shell::FieldBox::gotFocus, this,
            [this] { QTimer::singleShot(0, txtStagedClass, &QLineEdit::selectAll); });
    // A button has no key filter like a FieldBox, so its keys are caught by eventFilter. The
    // operator may still be on this button after staging a car when a cone is called in.
    cmdMoveStagedCarToList->installEventFilter(this);
}

// Gives the "Move Car to Staged List" button the cone keys. A printable key goes to
// HandleKeyPress, after which SetTimerFocus moves the focus, whatever the key was. Other events,
// and those of other objects, go to the base class.
bool frmTiming::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == cmdMoveStagedCarToList && e->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(e)->text();
        // Codes up to 32 are left to the button: Enter (13) and the space bar (32) must still
        // press it, and Tab (9) must still leave it. Keys such as Shift or the arrows carry no
        // text and fail the size test. A "+" (43) passes.
        if (text.size() == 1 && text.at(0).unicode() > 32) {
            const int passed = HandleKeyPress(text.at(0).unicode());
            SetTimerFocus();
            // Returning true stops the event. A result of 0 from HandleKeyPress means that the key
            // was used up, so the button does not see it; any other result lets the key go on to
            // the button.
            return passed == 0;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// The base class handles the event first, so Qt's own work on activation is done before
// Form_Activate moves the focus. The base class's result is returned unchanged.
bool frmTiming::event(QEvent* e)
{
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return handled;
}

// Opens the event file and brings the screen to its starting state. When no file is opened it
// returns false before anything on the screen is touched, so the caller must not show the screen
// as ready. Otherwise the order is driver list, serial lines, boxes, fastest times and last the
// announcer.
bool frmTiming::load()
{
    if (!shell::openEventForScreen())
        return false;
    // Comes after the file is open, like ShowFastestOfDay below: both show what the event holds.
    LoadDriverList();
    ResetCommPort();
    ResetSerialPrinter();
    txtInputTime->clear();
    txtInputPylons->clear();
    clearStageBox();
    clearSlot(lastSlots[0]);
    ClearCurrentDriver();
    txtCurrentClassGroup->clear();
    ShowFastestOfDay();
    // Last, so that the announcer's window comes up when this screen has already been reset.
    showAnnouncer();
    return true;
}

// The single way from this screen to shell::runCommand. Signals are connected through it because a
// handler may throw, for example the DbError from entries(), and Qt does not support exceptions
// that leave a slot.
void frmTiming::runGuarded(const std::function<void()>& command)
{
    shell::runCommand(command);
}

// Gives the shared Entries cursor as a reference, or throws a DbError when there is none, so
// callers need no null check. Ask for it again in each command instead of keeping the reference,
// since the pointer behind it is global and is tested only at the call. The cursor's position and
// index are shared with its other users, such as readClassList.
store::Recordset& frmTiming::entries()
{
    if (!store::rsEntries)
        throw store::DbError(QStringLiteral("No event file is open."));
    return *store::rsEntries;
}

// Runs each time the window becomes active, so that after a visit to another window the operator
// can go on without clicking into a box first.
void frmTiming::Form_Activate()
{
    SetTimerFocus();
}

// The box has already changed when clicked arrives, so isChecked() is the state the operator asked
// for: off stops the server, on tries to start it. If that does not succeed, the box goes back to
// off and a message gives the reason.
void frmTiming::chkLiveResults_Click()
{
    if (!chkLiveResults->isChecked()) {
        liveResults->stop();
        return;
    }
    QString reason;
    // Tested first, because the branch below reads the path through dbEvent.
    if (!store::dbEvent) {
        reason = QStringLiteral("No event file is open.");
    } else if (liveResults->start(store::dbEvent->path(), &reason)) {
        // The server runs, and the box stays checked. Every path past this point is a failure with
        // a reason to show.
        return;
    }
    // Unchecked before the message appears, so the box does not claim a running server while the
    // operator reads it.
    chkLiveResults->setChecked(false);
    shell::msgBox(reason, QStringLiteral("Live results"));
}

// Leaves the screen in a fixed order: pending timer messages are written first, then the server is
// stopped, then the announcer is closed and last the screen itself. Closing first would put the
// saving of messages after the window's own closing.
void frmTiming::cmdExit_Click()
{
    // A last try for timer messages the journal has not taken yet.
    writeUnjournaled();
    liveResults->stop();
    // stop() does not touch the box as far as this method relies on it, so it is cleared here; a
    // screen that is shown again then starts with box and server in agreement.
    chkLiveResults->setChecked(false);
    announcer->close();
    close();
}

} // namespace timing
