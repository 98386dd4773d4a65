// The current car, the rolls of the run order and the late cone correction.
#include "timing/frmTiming.h"
#include "timing/shown_box.h"

#include "scoring/class_rules.h"
#include "scoring/run_scoring.h"
#include "shell/dialogs.h"
#include "shell/field_box.h"
#include "store/event_handles.h"
#include "store/journal.h"
#include "store/schema.h"
#include "store/text_rules.h"

#include <QListWidget>
#include <QPushButton>

namespace timing {

using store::RunTime;

namespace {

using store::carNumberKey;
using store::classKey;

// A typed box lays its text out again on each setText; the rolls set some sixty boxes per
// accepted run, most of them to what they already hold.
void setBox(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

void setBox(ShownBox* box, const QString& text)
{
    box->setText(text);
}

QString upperTrimmed(const QString& text)
{
    return store::trimBlanks(text.toUpper());
}

void showStoreError(const store::DbError& e)
{
    shell::msgBox(QStringLiteral("The entry was not saved: %1").arg(e.message()),
                  QStringLiteral("Error"));
}

} // namespace

bool frmTiming::carIsCurrent() const
{
    return !store::trimBlanks(txtCurrentNumber->text()).isEmpty();
}

bool frmTiming::LoadCurrentDriver(const QString& strCarNumb, const QString& strClass)
{
    store::Recordset& rs = entries();
    rs.Index(QStringLiteral("carclass"));
    rs.Seek(QStringLiteral("="), carNumberKey(strCarNumb), classKey(strClass));
    if (rs.NoMatch())
        return false;

    setBox(txtCurrentNumber, rs.Fields("CarNumb").text());
    setBox(txtCurrentClass, rs.Fields("Class").text());
    setBox(txtCurrentDriver, rs.Fields("Driver").text());
    setBox(txtCurrentCar, rs.Fields("CarDesc").text());
    setBox(txtCurrentBump, rs.Fields("Bump").text());
    setBox(txtCurrentPaxClass, rs.Fields("PaxClass").text());
    setBox(txtCurrentBest, rs.Fields("BestTime").text());
    setBox(txtCurrentBestPax, rs.Fields("BestPax").text());
    setBox(txtCurrentClassGroup, rs.Fields("ClassGroup").text());
    for (std::size_t i = 0; i < txtCurrentTime.size(); ++i) {
        setBox(txtCurrentTime[i], store::trimBlanks(rs.Fields(store::kTimeColumns[i]).text()));
        setBox(txtCurrentPylon[i], store::trimBlanks(rs.Fields(store::kConeColumns[i]).text()));
    }

    txtOldCarNumber = txtCurrentNumber->text();
    txtOldCarClass = txtCurrentClass->text();
    txtCurrentNumber->setEnabled(false);
    txtCurrentClass->setEnabled(false);
    unsavedRun_ = 0;
    DisplayCurrentStanding();
    return true;
}

bool frmTiming::SaveCurrentDriver(bool Modified)
{
    if (!scoring::IsValidClass(txtCurrentBump->text())) {
        shell::msgBox(txtCurrentBump->text() + QStringLiteral(" is not a valid bump class."),
                      QStringLiteral("Error"));
        return false;
    }
    if (!scoring::IsValidClass(txtCurrentPaxClass->text())) {
        shell::msgBox(txtCurrentPaxClass->text() + QStringLiteral(" is not a valid Pax class."),
                      QStringLiteral("Error"));
        return false;
    }

    store::Recordset& rs = entries();
    rs.Index(QStringLiteral("carclass"));
    txtOldCarNumber = carNumberKey(txtOldCarNumber);
    txtOldCarClass = classKey(txtOldCarClass);
    // The number and class as they will be stored: a car number is always kept right-aligned
    // in four characters, or the lookups by number would never find it again.
    const QString newNumber = carNumberKey(txtCurrentNumber->text());
    const QString newClass = store::trimBlanks(txtCurrentClass->text()).left(4);
    const bool keyChanged =
        newNumber != txtOldCarNumber || classKey(newClass).toUpper() != txtOldCarClass.toUpper();
    if (keyChanged) {
        // Two entries with one car number and class could never be told apart again.
        rs.Seek(QStringLiteral("="), newNumber, classKey(newClass));
        if (!rs.NoMatch()) {
            shell::msgBox(QStringLiteral("Car/Class already in entry list. Please correct."),
                          QStringLiteral("Duplicate"));
            return false;
        }
    }

    rs.Seek(QStringLiteral("="), txtOldCarNumber, txtOldCarClass);
    if (rs.NoMatch()) {
        shell::msgBox(QStringLiteral("Car/Class not found. Record not updated."));
        return false;
    }

    try {
        rs.Edit();
        if (txtCurrentNumber->text() != txtOldCarNumber ||
            txtCurrentClass->text() != txtOldCarClass) {
            rs.Fields("CarNumb") = newNumber;
            rs.Fields("Class") = newClass;
        }
        rs.Fields("Driver") = txtCurrentDriver->text();
        rs.Fields("CarDesc") = txtCurrentCar->text();
        rs.Fields("Bump") = txtCurrentBump->text();
        rs.Fields("PaxClass") = txtCurrentPaxClass->text();
        rs.Fields("ClassGroup") = txtCurrentClassGroup->text();
        rs.Fields("BestTime") = RunTime::fromText(txtCurrentBest->text());
        rs.Fields("BestPax") = RunTime::fromText(txtCurrentBestPax->text());
        for (std::size_t i = 0; i < txtCurrentTime.size(); ++i) {
            rs.Fields(store::kTimeColumns[i]) = RunTime::fromText(txtCurrentTime[i]->text());
            rs.Fields(store::kConeColumns[i]) =
                int(store::roundHalfEven(store::numericValue(txtCurrentPylon[i]->text())));
        }
        if (Modified)
            rs.Fields("ModifiedTag") = true;
        rs.Update();
    } catch (const store::DbError& e) {
        rs.CancelUpdate();
        showStoreError(e);
        return false;
    }

    txtCurrentNumber->setText(newNumber);
    txtCurrentClass->setText(newClass);
    txtOldCarNumber = txtCurrentNumber->text();
    txtOldCarClass = txtCurrentClass->text();
    txtCurrentNumber->setEnabled(false);
    txtCurrentClass->setEnabled(false);
    return true;
}

void frmTiming::ClearCurrentDriver()
{
    for (QLineEdit* b : {txtCurrentNumber, txtCurrentClass, txtCurrentDriver, txtCurrentCar,
                         txtCurrentBump, txtCurrentPaxClass, txtCurrentBest, txtCurrentBestPax})
        setBox(b, QString());
    for (std::size_t i = 0; i < txtCurrentTime.size(); ++i) {
        setBox(txtCurrentTime[i], QString());
        setBox(txtCurrentPylon[i], QString());
    }
    setBox(txtCurrentClassGroup, QStringLiteral(" "));
    unsavedRun_ = 0;
}

int frmTiming::lastRunOfCurrent() const
{
    int n = 0;
    while (n < int(txtCurrentTime.size()) &&
           !scoring::isFreeRun(txtCurrentTime[std::size_t(n)]->text()))
        ++n;
    return n;
}

void frmTiming::copySlot(const LastSlot& from, const LastSlot& to)
{
    setBox(to.number, from.number->text());
    setBox(to.cls, from.cls->text());
    setBox(to.time, from.time->text());
    setBox(to.pylons, from.pylons->text());
    setBox(to.driver, from.driver->text());
    setBox(to.car, from.car->text());
}

void frmTiming::clearSlot(const LastSlot& slot)
{
    for (ShownBox* b : {slot.number, slot.cls, slot.time, slot.pylons, slot.driver, slot.car})
        setBox(b, QString());
}

void frmTiming::putCurrentCarAway()
{
    copySlot(lastSlots[1], lastSlots[2]);
    copySlot(lastSlots[0], lastSlots[1]);
    const LastSlot& first = lastSlots[0];
    setBox(first.number, txtCurrentNumber->text());
    setBox(first.cls, txtCurrentClass->text());
    setBox(first.driver, txtCurrentDriver->text());
    setBox(first.car, txtCurrentCar->text());
    const int n = lastRunOfCurrent();
    setBox(first.time, n > 0 ? txtCurrentTime[std::size_t(n - 1)]->text() : QString());
    setBox(first.pylons, n > 0 ? txtCurrentPylon[std::size_t(n - 1)]->text() : QString());
}

bool frmTiming::RollForward()
{
    const bool putAway = carIsCurrent();
    if (putAway) {
        // A car whose save is refused stays current, so its runs are not lost.
        if (!SaveCurrentDriver(false))
            return false;
        putCurrentCarAway();
    }
    // The car put away leaves the panel, unless the next car's load fills every box anyway.
    bool loaded = false;
    try {
        if (lstStagedCars->count() > 0) {
            const QString item = lstStagedCars->item(0)->text();
            delete lstStagedCars->takeItem(0);
            loaded = LoadCurrentDriver(GetCarNumber(item), GetCarClass(item));
        } else if (!txtStagedCar->text().isEmpty()) {
            loaded = LoadCurrentDriver(txtStagedCarnumb->text(), txtStagedClass->text());
            cmdStageCar_Click();
        }
    } catch (...) {
        ClearCurrentDriver();
        throw;
    }
    if (putAway && !loaded)
        ClearCurrentDriver();
    UpdateAnnounce();
    return true;
}

bool frmTiming::RollBack()
{
    if (carIsCurrent()) {
        if (!SaveCurrentDriver(false))
            return false;
        lstStagedCars->insertItem(0, stagedItem(txtCurrentNumber->text(), txtCurrentClass->text(),
                                                txtCurrentDriver->text(), txtCurrentCar->text()));
        ClearCurrentDriver();
    }
    if (!txtLastCarnumb->text().isEmpty()) {
        LoadCurrentDriver(txtLastCarnumb->text(), txtLastClass->text());
        copySlot(lastSlots[1], lastSlots[0]);
        copySlot(lastSlots[2], lastSlots[1]);
        clearSlot(lastSlots[2]);
    }
    UpdateAnnounce();
    SetTimerFocus();
    return true;
}

QString stagedItem(const QString& number, const QString& cls, const QString& driver,
                   const QString& car)
{
    return store::trimBlanks(number) + QLatin1Char(' ') + store::trimBlanks(cls) +
           QLatin1Char(' ') + store::trimBlanks(driver) + QLatin1Char(' ') + store::trimBlanks(car);
}

QString frmTiming::GetCarNumber(const QString& InputString)
{
    const QString head = store::trimBlanks(InputString).left(5);
    const qsizetype blank = head.indexOf(QLatin1Char(' '));
    return blank < 0 ? head : head.left(blank);
}

QString frmTiming::GetCarClass(const QString& InputString)
{
    const QString item = store::trimBlanks(InputString);
    const qsizetype first = item.indexOf(QLatin1Char(' '));
    if (first < 0)
        return {};
    // An item that ends with its class has no blank after it: the class is the rest.
    const QString part = item.mid(first + 1, 6);
    const qsizetype blank = part.indexOf(QLatin1Char(' '));
    return blank < 0 ? part : part.left(blank);
}

void frmTiming::FixConeCount(int Cones)
{
    // A current car whose save is refused stays current; the correction then stops, or it
    // would land on that car instead of the last one.
    if (!RollBack())
        return;
    // With no last car there is nothing to correct: only the roll back is undone.
    if (carIsCurrent()) {
        const int n = lastRunOfCurrent();
        if (n > 0) {
            QLineEdit* box = txtCurrentPylon[std::size_t(n - 1)];
            double cones = store::numericValue(box->text());
            if (cones != 99) {
                box->setText(store::shortestNumber(cones + Cones));
                if (store::numericValue(box->text()) < 0)
                    box->setText(QStringLiteral("0"));
            }
        }
        CalcBestTime();
        cmdUpdateCurrent_Click();
    }
    cmdNextCar_Click();
}

void frmTiming::cmdNextCar_Click()
{
    const store::JournalAction journal(QStringLiteral("Next"));
    RollForward();
    StagingFocusRule();
}

void frmTiming::cmdTopCarToCurrent_Click()
{
    cmdNextCar_Click();
}

void frmTiming::cmdRollBack_Click()
{
    store::JournalAction journal(QStringLiteral("Back"), store::JournalAction::Row::Always);
    journal.setKey(txtCurrentNumber->text(), txtCurrentClass->text());
    RollBack();
}

void frmTiming::cmdUpdateCurrent_Click()
{
    store::JournalAction journal(QStringLiteral("Save Chgs"), store::JournalAction::Row::Always);
    journal.setKey(txtCurrentNumber->text(), txtCurrentClass->text());
    CalcBestTime();
    SaveCurrentDriver(true);
    SetTimerFocus();
    StagingFocusRule();
}

void frmTiming::cmdChangeCarClass_Click()
{
    // The key change itself is journaled by the save that stores it.
    store::JournalAction journal(QStringLiteral("Unlock"), store::JournalAction::Row::Always);
    journal.setKey(txtCurrentNumber->text(), txtCurrentClass->text());
    txtCurrentNumber->setEnabled(true);
    txtCurrentClass->setEnabled(true);
}

void frmTiming::cmdAddCone_Click()
{
    store::JournalAction journal(QStringLiteral("Add Cone"), store::JournalAction::Row::Always);
    journal.setKey(txtLastCarnumb->text(), txtLastClass->text());
    FixConeCount(1);
}

void frmTiming::cmdSubCone_Click()
{
    store::JournalAction journal(QStringLiteral("Sub Cone"), store::JournalAction::Row::Always);
    journal.setKey(txtLastCarnumb->text(), txtLastClass->text());
    FixConeCount(-1);
}

void frmTiming::StagingFocusRule()
{
    if (txtStagedCarnumb->text() <= QStringLiteral(" "))
        cmdStageCar_Click();
    else
        cmdMoveStagedCarToList->setFocus();
}

void frmTiming::currentBox_LostFocus(QLineEdit* box)
{
    if (box == txtCurrentNumber)
        box->setText(carNumberKey(box->text()));
    else
        box->setText(upperTrimmed(box->text()));
}

} // namespace timing
