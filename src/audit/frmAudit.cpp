/*
 * Builds the audit form and fills its grid from the event's entries. A button click goes through
 * runGuarded to its handler; the three listing handlers meet in showListing, which has listEntries
 * read the shared store::rsEntries cursor into plain text rows, then resets the grid with
 * GridHeader and adds the rows with appendRow. GridHeader has to come before the first appendRow,
 * because it leaves the empty row that emptyRowLeft_ tells appendRow to fill. AuditGrid keeps the
 * Count column in view by laying a second view over the same model, with widths, heights and
 * scrolling kept in step by signals.
 */
#include "audit/frmAudit.h"

#include "results/print_destination.h"
#include "results/print_document.h"
#include "results/print_failures.h"
#include "results/printer.h"
#include "shell/command_guard.h"
#include "shell/delete_no_shows.h"
#include "shell/dialogs.h"
#include "shell/status_line.h"
#include "store/db_error.h"
#include "store/event_database.h"
#include "store/event_handles.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace audit {

namespace {

// The grid with its first column held in place: a second view over the same model and
// selection shows the first column on top of the grid's own, so it stays where it is when the
// grid scrolls sideways; rows scroll together. The header row is the grid's header.
class AuditGrid : public QTableWidget
{
public:
    explicit AuditGrid(QWidget* parent) : QTableWidget(parent), fixed_(new QTableView(this))
    {
        fixed_->setObjectName(QStringLiteral("gridFixedColumn"));
        fixed_->setModel(model());
        // setModel gives the view a selection model of its own, so the shared one is set after it.
        // In the other order the highlighted row of the two views could differ.
        fixed_->setSelectionModel(selectionModel());
        fixed_->setFocusPolicy(Qt::NoFocus);
        fixed_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        fixed_->setSelectionBehavior(QAbstractItemView::SelectRows);
        fixed_->setSelectionMode(QAbstractItemView::SingleSelection);
        fixed_->verticalHeader()->hide();
        fixed_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        fixed_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        fixed_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Hidden bars still hold a scroll position: the connections below drive this one, so the
        // column needs no bar of its own.
        fixed_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        fixed_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        fixed_->setFrameShape(QFrame::NoFrame);
        fixed_->setBackgroundRole(QPalette::Window);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Both are children of the grid, so their stacking order decides which is seen. With the
        // viewport on top, the fixed column would be covered.
        viewport()->stackUnder(fixed_);

        // The fixed view has its own header and learns nothing of a width set on the grid; without
        // this its column and its frame would keep the old width.
        connect(horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int column, int, int size) {
                    if (column == 0) {
                        fixed_->setColumnWidth(0, size);
                        placeFixedColumn();
                    }
                });
        connect(verticalHeader(), &QHeaderView::sectionResized, this,
                [this](int row, int, int size) { fixed_->setRowHeight(row, size); });
        // The two bars set each other. This ends by itself, because setValue emits valueChanged
        // only when the value really changes.
        connect(fixed_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, fixed_->verticalScrollBar(),
                &QAbstractSlider::setValue);
        // Connected after fixed_->setModel, so the fixed view's own header has already taken in
        // the new columns when showFirstOnly hides them.
        connect(model(), &QAbstractItemModel::columnsInserted, this, [this] { showFirstOnly(); });
    }

    // The font of both views, with rows as high as a line of it.
    void setFont(const QFont& font)
    {
        // QWidget::setFont is not virtual, so this version runs only when called through an
        // AuditGrid pointer. That is why the form's constructor calls it on `grid` and not on
        // gridSelectedCars.
        QTableWidget::setFont(font);
        fixed_->setFont(font);
        // The 8 pixels are room around the text: a font 15 pixels high gives rows of 23. Both
        // views need the same height, or their rows would not line up.
        const int rowHeight = QFontMetrics(font).height() + 8;
        verticalHeader()->setDefaultSectionSize(rowHeight);
        fixed_->verticalHeader()->setDefaultSectionSize(rowHeight);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTableWidget::resizeEvent(event);
        // The fixed column is placed by hand and not by a layout, so a new height of the grid has
        // to be passed on here.
        placeFixedColumn();
    }

private:
    void showFirstOnly()
    {
        // New columns arrive visible in the fixed view, so the whole range is gone through again
        // after each insertion.
        for (int c = 0; c < columnCount(); ++c)
            fixed_->setColumnHidden(c, c != 0);
        fixed_->setColumnWidth(0, columnWidth(0));
        placeFixedColumn();
    }
    void placeFixedColumn()
    {
        // Starts inside the frame and covers the header plus the viewport, so it ends above the
        // grid's horizontal scroll bar.
        fixed_->setGeometry(frameWidth(), frameWidth(), columnWidth(0),
                            viewport()->height() + horizontalHeader()->height());
    }

    QTableView* fixed_;
};

QPushButton* button(const char* name, const QString& caption, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    return b;
}

} // namespace

const QStringList& frmAudit::columnHeaders()
{
    // Built once, on the first call. The order must match the cells of listEntries, since
    // appendRow places them by position. The padding is not decoration: GridHeader takes the
    // column width from the length of each text, so "Driver" padded to 29 makes room for 29
    // characters, and a run header is 14 long, enough for the 12 characters of FormatTime.
    static const QStringList headers = [] {
        QStringList h{QStringLiteral("Count"), QStringLiteral("Car # "),
                      QStringLiteral("Class    "), QStringLiteral("Driver").leftJustified(29),
                      QStringLiteral("Description").leftJustified(42)};
        for (int run = 1; run <= 6; ++run)
            h << QStringLiteral("  Run %1       ").arg(run);
        return h;
    }();
    return headers;
}

frmAudit::frmAudit(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAudit"));
    setWindowTitle(QStringLiteral("Form1"));

    auto* grid = new AuditGrid(this);
    gridSelectedCars = grid;
    gridSelectedCars->setObjectName(QStringLiteral("gridSelectedCars"));
    grid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    gridSelectedCars->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridSelectedCars->setSelectionMode(QAbstractItemView::SingleSelection);
    gridSelectedCars->verticalHeader()->hide();
    gridSelectedCars->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    gridSelectedCars->horizontalHeader()->setHighlightSections(false);
    gridSelectedCars->setWordWrap(false);

    cmdPrintTable = button("cmdPrintTable", QStringLiteral("&Print Table"),
                           QStringLiteral("Print the current list of entries."), this);
    cmdShowRunsDiffs = button("cmdShowRunsDiffs", QStringLiteral("Run &Disrepancies"),
                              QStringLiteral("Show all entries that have a different number of "
                                             "runs than shown in the box to the right."),
                              this);
    Label1 = new QLabel(QStringLiteral("Runs"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    txtRunCount = new QLineEdit(this);
    txtRunCount->setObjectName(QStringLiteral("txtRunCount"));
    txtRunCount->setToolTip(QStringLiteral("Number of runs made.  Used to find drivers that had "
                                           "too many or too few runs."));
    txtRunCount->setAlignment(Qt::AlignCenter);
    txtRunCount->setMaximumWidth(
        QFontMetrics(txtRunCount->font()).horizontalAdvance(QStringLiteral("0000000")) + 12);
    cmdShowModified = button("cmdShowModified", QStringLiteral("&Manual Changes"),
                             QStringLiteral("Display all entries that have had manual changes "
                                            "made to the entry via the Save Changes buton on the "
                                            "timing form."),
                             this);
    cmdNoShows = button("cmdNoShows", QStringLiteral("Display &No Shows"),
                        QStringLiteral("Display all entries that have no runs."), this);
    cmdDeleteNoShows = button("cmdDeleteNoShows", QStringLiteral("Delete No Shows"),
                              QStringLiteral("Delete all entries that have no runs registered.  "
                                             "This clears out no-shows that were missed."),
                              this);
    cmdExit = button("cmdExit", QStringLiteral("E&xit"),
                     QStringLiteral("Exit this form and return to the timing form. "), this);

    auto* runs = new QVBoxLayout;
    runs->setSpacing(2);
    runs->addWidget(Label1);
    runs->addWidget(txtRunCount, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdPrintTable);
    buttons->addWidget(cmdShowRunsDiffs);
    buttons->addLayout(runs);
    buttons->addWidget(cmdShowModified);
    buttons->addWidget(cmdNoShows);
    buttons->addWidget(cmdDeleteNoShows);
    buttons->addWidget(cmdExit);
    statusLine = new shell::StatusLine(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridSelectedCars, 1);
    layout->addLayout(buttons);
    layout->addWidget(statusLine);

    // Each click goes through runGuarded, since showListing throws DbError and an exception must
    // not escape into Qt's event loop. Code that calls a handler directly gets the exception
    // itself.
    const auto on = [this](QPushButton* b, void (frmAudit::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
    };
    on(cmdPrintTable, &frmAudit::cmdPrintTable_Click);
    on(cmdShowRunsDiffs, &frmAudit::cmdShowRunsDiffs_Click);
    on(cmdShowModified, &frmAudit::cmdShowModified_Click);
    on(cmdNoShows, &frmAudit::cmdNoShows_Click);
    on(cmdDeleteNoShows, &frmAudit::cmdDeleteNoShows_Click);
    on(cmdExit, &frmAudit::cmdExit_Click);

    // The load: the grid empty, then its header; the box expects four runs.
    blankAllCells();
    GridHeader();
    gridSelectedCars->setSelectionBehavior(QAbstractItemView::SelectRows);
    txtRunCount->setText(QStringLiteral("4"));

    // Wide enough for the whole grid where the screen allows, nearly the screen's height.
    int width = 2 * gridSelectedCars->frameWidth() + 40;
    // Needs the column widths GridHeader has just set; before that call the grid has no columns to
    // add up.
    for (int c = 0; c < gridSelectedCars->columnCount(); ++c)
        width += gridSelectedCars->columnWidth(c);
    QSize size(width, 600);
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect room = s->availableGeometry();
        // On a screen with 1920 x 1080 available, the width is at most 1824 and the height is 864.
        // Without a screen the size stays at the full width by 600.
        size = QSize(std::min(width, room.width() * 95 / 100), room.height() * 80 / 100);
    }
    resize(size);
}

frmAudit::~frmAudit() = default;

void frmAudit::runGuarded(const std::function<void()>& command)
{
    shell::runCommand(command);
}

void frmAudit::blankAllCells()
{
    QTableWidget* g = gridSelectedCars;
    for (int c = 0; c < g->columnCount(); ++c) {
        // Header and cell items are null until something sets them, as in the row setRowCount
        // makes, so both are tested before use.
        if (QTableWidgetItem* head = g->horizontalHeaderItem(c))
            head->setText(QString());
        for (int r = 0; r < g->rowCount(); ++r) {
            if (QTableWidgetItem* cell = g->item(r, c))
                cell->setText(QString());
        }
    }
}

void frmAudit::GridHeader()
{
    QTableWidget* g = gridSelectedCars;
    blankAllCells();
    // Keeps row 0 with its items from an earlier listing, which is why the cells are blanked
    // first.
    g->setRowCount(1);
    emptyRowLeft_ = true;

    const QStringList& headers = columnHeaders();
    // On the first call this inserts the columns, which makes the fixed view hide all but its
    // first. It must come before the labels, which are set only for columns that exist.
    g->setColumnCount(int(headers.size()));
    g->setHorizontalHeaderLabels(headers);
    // Each column as wide as its header text, trailing blanks included, in the grid's
    // fixed-pitch font.
    const QFontMetrics metrics(g->font());
    const int margin = 2 * g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 4;
    for (int c = 0; c < headers.size(); ++c)
        g->setColumnWidth(
            c, metrics.horizontalAdvance(QString(headers[c].size(), QLatin1Char('0'))) + margin);
}

void frmAudit::appendRow(const QStringList& cells)
{
    QTableWidget* g = gridSelectedCars;
    int row = g->rowCount();
    // The first row after GridHeader overwrites the empty row; later ones go in at rowCount, that
    // is, at the end. A listing of three entries therefore gives three rows, not four.
    if (emptyRowLeft_) {
        row = 0;
        emptyRowLeft_ = false;
    } else {
        g->insertRow(row);
    }
    // A no-show has five cells, so its six run columns get empty items. setItem takes ownership of
    // the new item and deletes the one it replaces.
    for (int c = 0; c < g->columnCount(); ++c)
        g->setItem(row, c, new QTableWidgetItem(c < cells.size() ? cells[c] : QString()));
}

void frmAudit::showListing(Listing listing)
{
    if (!store::rsEntries)
        throw store::DbError(QStringLiteral("No event file is open."));
    // The rows are read before the grid is touched, so an exception here leaves the previous
    // listing on the screen.
    const auto rows = listEntries(*store::rsEntries, listing, txtRunCount->text());
    if (!rows)
        return;
    // Reached also with an empty list, when there are records but none match: the grid then shows
    // its headers and one empty row.
    GridHeader();
    for (const QStringList& cells : *rows)
        appendRow(cells);
}

void frmAudit::cmdShowRunsDiffs_Click()
{
    showListing(Listing::RunDiscrepancies);
}

void frmAudit::cmdShowModified_Click()
{
    showListing(Listing::ManualChanges);
}

void frmAudit::cmdNoShows_Click()
{
    showListing(Listing::NoShows);
}

void frmAudit::cmdDeleteNoShows_Click()
{
    // The grid is a snapshot and could still show entries that are now gone. Blanking clears the
    // header texts too and keeps the rows; the next listing restores the format through
    // GridHeader.
    if (shell::DeleteNoShows())
        blankAllCells();
}

void frmAudit::cmdPrintTable_Click()
{
    // The window as it stands: the rows in view, the header row and the buttons.
    const QImage picture = grab().toImage();
    // Created before the print and asked after it, so that the status line can say where this
    // print went.
    const results::PrintDestinations printed(results::printer());
    results::tellPrintFailures(cmdPrintTable->text(),
                               results::printPicture(results::printer(), picture));
    printed.tell(*statusLine);
}

void frmAudit::cmdExit_Click()
{
    // This class does not set Qt::WA_DeleteOnClose; unless its owner does, closing only hides the
    // form, and the last listing is still there when it is shown again.
    close();
}

} // namespace audit
