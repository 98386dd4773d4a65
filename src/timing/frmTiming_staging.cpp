// The stage box, the staged list and the driver list.
#include "timing/frmTiming.h"

#include "scoring/standings.h"
#include "shell/dialogs.h"
#include "shell/field_box.h"
#include "store/event_handles.h"
#include "store/text_rules.h"

#include <QListWidget>
#include <QPushButton>

namespace timing {

namespace {

// A line of the driver list: car number and class as stored, four characters each, then driver
// and car.
constexpr int kDriverLineWidth = 55;
// The columns leave one blank between the parts: the number fills 0 to 3, the class 5 to 8, and
// the names run from 10 to 54. driverListKey cuts lines at the same places, so the writer and the
// reader must change together.
constexpr int kNumberColumn = 0;
constexpr int kClassColumn = 5;
constexpr int kKeyWidth = 4;
constexpr int kNamesColumn = 10;

using store::carNumberKey;
using store::classKey;

// Builds the line by overwriting parts of a row of blanks, each with a text of exactly the length
// it replaces, so no part shifts the ones after it.
QString driverListLine(store::Recordset& rs)
{
    QString line(kDriverLineWidth, QLatin1Char(' '));
    const QString blanks(kKeyWidth, QLatin1Char(' '));
    // Adding four blanks and then taking four characters gives exactly four for a text of any
    // length: 12 becomes 12 and two blanks.
    line.replace(kNumberColumn, kKeyWidth, (rs.Fields("CarNumb").text() + blanks).left(kKeyWidth));
    line.replace(kClassColumn, kKeyWidth, (rs.Fields("Class").text() + blanks).left(kKeyWidth));
    const QString names = store::trimBlanks(rs.Fields("Driver").text()) + QStringLiteral(" - ") +
                          store::trimBlanks(rs.Fields("CarDesc").text());
    // At most 45 characters of the names fit (55 less 10); the rest is cut off so that the line
    // keeps its width.
    const QString cut = names.left(kDriverLineWidth - kNamesColumn);
    line.replace(kNamesColumn, cut.size(), cut);
    return line;
}

// The car number and class of a driver-list line, as driverListLine wrote them.
struct DriverListKey
{
    QString carNumb;
    QString cls;
};

// The padding blanks stay in both parts, since the callers look the car up with them. An empty
// line gives two empty parts.
DriverListKey driverListKey(const QString& line)
{
    return {line.mid(kNumberColumn, kKeyWidth), line.mid(kClassColumn, kKeyWidth)};
}

} // namespace

void frmTiming::fillStageBox()
{
    store::Recordset& rs = entries();
    txtStagedCarnumb->setText(rs.Fields("CarNumb").text());
    txtStagedClass->setText(rs.Fields("Class").text());
    txtStagedDriver->setText(rs.Fields("Driver").text());
    txtStagedCar->setText(rs.Fields("CarDesc").text());
}

void frmTiming::clearStageBox()
{
    for (QLineEdit* b : {txtStagedCarnumb, txtStagedClass, txtStagedDriver, txtStagedCar})
        b->clear();
}

void frmTiming::LoadDriverList()
{
    lstDrivers->clear();
    store::Recordset& rs = entries();
    if (rs.RecordCount() == 0)
        return;
    // The index sets the order of the list, and it has to be chosen before MoveFirst, which goes
    // to the first row of that order.
    rs.Index(QStringLiteral("CarClass"));
    QStringList lines;
    lines.reserve(rs.RecordCount());
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        lines << driverListLine(rs);
    lstDrivers->addItems(lines);
}

void frmTiming::txtStagedCarnumb_Enter()
{
    txtStagedCarnumb->setText(carNumberKey(txtStagedCarnumb->text()));
    store::Recordset& rs = entries();
    rs.Index(QStringLiteral("CarClass"));
    // Only the number is given, so the search stops at the first entry at or after it, and the
    // class need not be typed. fillStageBox then overwrites all four boxes with the entry that was
    // found.
    rs.Seek(QStringLiteral(">="), txtStagedCarnumb->text());
    if (rs.NoMatch() || rs.Eof()) {
        shell::msgBox(QStringLiteral("Car number not found."));
        txtStagedCarnumb->clear();
        txtStagedCarnumb->setFocus();
        return;
    }
    fillStageBox();
    cmdMoveStagedCarToList->setFocus();
}

void frmTiming::txtStagedClass_Enter()
{
    txtStagedCarnumb->setText(carNumberKey(txtStagedCarnumb->text()));
    store::Recordset& rs = entries();
    rs.Index(QStringLiteral("CarClass"));
    // With the class given as well, the search can go past the first entry of a number that
    // several classes share. When nothing is found the typed texts stay in the boxes, unlike in
    // txtStagedCarnumb_Enter.
    rs.Seek(QStringLiteral(">="), txtStagedCarnumb->text(), txtStagedClass->text());
    if (rs.NoMatch() || rs.Eof()) {
        shell::msgBox(QStringLiteral("Car number not found."));
        txtStagedCarnumb->setFocus();
        return;
    }
    fillStageBox();
    cmdMoveStagedCarToList->setFocus();
}

void frmTiming::txtStagedClass_LostFocus()
{
    txtStagedClass->setText(classKey(txtStagedClass->text()).toUpper());
}

void frmTiming::cmdMoveStagedCarToList_Click()
{
    // An empty number box adds nothing to the list, but the steps after this block still run.
    if (txtStagedCarnumb->text() > QStringLiteral(" ")) {
        lstStagedCars->addItem(stagedItem(txtStagedCarnumb->text(), txtStagedClass->text(),
                                          txtStagedDriver->text(), txtStagedCar->text()));
        clearStageBox();
    }
    // The announcer is updated from here only when the list holds exactly one car after the click;
    // a second or third car joining it does not call for it.
    if (lstStagedCars->count() == 1)
        UpdateAnnounce();
    SetTimerFocus();
}

void frmTiming::cmdStageCar_Click()
{
    clearStageBox();
    txtStagedCarnumb->setFocus();
}

void frmTiming::stepStagedCar(bool forward)
{
    store::Recordset& rs = entries();
    rs.Index(QStringLiteral("CarClass"));
    // The walk starts from the car shown in the boxes, not from where another command left the
    // cursor. Both key parts must match exactly, as a step from a neighbouring entry would skip or
    // repeat a car.
    rs.Seek(QStringLiteral("="), carNumberKey(txtStagedCarnumb->text()),
            classKey(txtStagedClass->text()));
    if (rs.NoMatch()) {
        shell::msgBox(QStringLiteral("Staged car not found."));
        return;
    }
    // Past either end of the index the walk comes round to the other end.
    if (forward) {
        rs.MoveNext();
        if (rs.Eof())
            rs.MoveFirst();
    } else {
        rs.MovePrevious();
        if (rs.Bof())
            rs.MoveLast();
    }
    fillStageBox();
}

void frmTiming::cmdNextStaged_Click()
{
    stepStagedCar(true);
    SetTimerFocus();
}

void frmTiming::cmdMovePrevious_Click()
{
    stepStagedCar(false);
    SetTimerFocus();
}

void frmTiming::cmdStageToCurrent_Click()
{
    // The number and class are read from the boxes here, so this must come before clearStageBox
    // empties them.
    LoadCurrentDriver(txtStagedCarnumb->text(), txtStagedClass->text());
    clearStageBox();
    SetTimerFocus();
}

void frmTiming::cmdDeleteStaged_Click()
{
    const int row = lstStagedCars->currentRow();
    // The current row is -1 when there is none, and a current row can also be unselected; neither
    // deletes anything. takeItem hands the item over to the caller, so it has to be deleted here.
    if (row >= 0 && lstStagedCars->item(row)->isSelected())
        delete lstStagedCars->takeItem(row);
    StagingFocusRule();
}

void frmTiming::cmdClearStagedList_Click()
{
    lstStagedCars->clear();
    StagingFocusRule();
}

// Gives the text of the current line only while it is selected, otherwise an empty text, which
// driverListKey turns into an empty number and class.
static QString selectedDriverLine(const QListWidget& list)
{
    const QListWidgetItem* item = list.currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

void frmTiming::cmdStageFromList_Click()
{
    const DriverListKey key = driverListKey(selectedDriverLine(*lstDrivers));
    store::Recordset& rs = entries();
    rs.Index(QStringLiteral("CarClass"));
    rs.Seek(QStringLiteral("="), key.carNumb, key.cls);
    // No match ends the command without a message and leaves the focus where it is.
    if (rs.NoMatch())
        return;
    lstStagedCars->addItem(stagedItem(rs.Fields("CarNumb").text(), rs.Fields("Class").text(),
                                      rs.Fields("Driver").text(), rs.Fields("CarDesc").text()));
    SetTimerFocus();
}

void frmTiming::cmdCurrentFromList_Click()
{
    // Any failure ends the command quietly with the focus steps.
    bool putAway = false;
    try {
        if (carIsCurrent()) {
            // The current car is saved before it is put away. A failed save jumps to the handler
            // with putAway still false, so the car stays current and its boxes are not cleared.
            if (!SaveCurrentDriver(false))
                throw store::DbError(QStringLiteral("not saved"));
            putCurrentCarAway();
            putAway = true;
        }
        const DriverListKey key = driverListKey(selectedDriverLine(*lstDrivers));
        // When the chosen car cannot be loaded after the old one was put away, the boxes are
        // cleared. If no car was current to begin with, a failed load clears nothing here.
        if (!LoadCurrentDriver(key.carNumb, key.cls) && putAway)
            ClearCurrentDriver();
    } catch (const std::exception&) {
        // The car already filed in the last-car panel must not stay current as well.
        if (putAway)
            ClearCurrentDriver();
    }
    SetTimerFocus();
    StagingFocusRule();
}

void frmTiming::cmdReloadDriverList_Click()
{
    LoadDriverList();
    SetTimerFocus();
    // The classes are counted after the list is filled and the focus is set, so the messages come
    // up over a list that is already current.
    showClassCountFaults(scoring::ClassCount());
}

void frmTiming::cmdAddDriver_Click()
{
    // The registration screen is shown modally by whoever listens; the new cars are then listed.
    emit addDriverRequested();
    runGuarded([this] {
        cmdReloadDriverList_Click();
        SetTimerFocus();
    });
}

void frmTiming::showClassCountFaults(const QStringList& missing)
{
    // One message appears for each entry of the list, and the class itself is not named in it.
    for (qsizetype i = 0; i < missing.size(); ++i)
        shell::msgBox(QStringLiteral("Class not found"));
}

} // namespace timing
