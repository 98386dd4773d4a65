// The current car, the rolls of the run order and the late cone correction.
#include "timing/frmTiming.h"
#include "timing/shown_box.h"

#include "scoring/class_rules.h"
#include "scoring/run_scoring.h"
#include "shell/dialogs.h"
#include "shell/field_box.h"
#include "store/event_handles.h"
#include "store/journal.h"
#include "store/refusals.h"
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
    // The server may hold the change: "not saved" would have the crew file the run again.
    if (dynamic_cast<const store::OutcomeUnknownError*>(&e)) {
        shell::msgBox(QStringLiteral("It is not known whether the entry was saved. %1 Saving it "
                                     "again once the server is back stores it once.")
                          .arg(e.message()),
                      QStringLiteral("Error"));
        return;
    }
    shell::msgBox(QStringLiteral("The entry was not saved: %1").arg(e.message()),
                  QStringLiteral("Error"));
}

} // namespace

bool frmTiming::carIsCurrent() const
{
    return !store::trimBlanks(txtCurrentNumber->text()).isEmpty();
}

namespace {

enum class BoxKind { Text, Time, Cones };

// A box of the current car but its number and class, with the column it shows.
struct CarBox
{
    const char* column;
    QLineEdit* box;
    BoxKind kind;
    bool best = false; // worked out from the runs and the PAX class
};

// Where the runs' times and cones begin among carBoxes().
constexpr std::size_t kFirstTime = 7;
constexpr std::size_t kFirstCones = kFirstTime + store::kRunCount;

std::vector<CarBox> carBoxes(const frmTiming& t)
{
    std::vector<CarBox> out = {{"Driver", t.txtCurrentDriver, BoxKind::Text},
                               {"CarDesc", t.txtCurrentCar, BoxKind::Text},
                               {"Bump", t.txtCurrentBump, BoxKind::Text},
                               {"PaxClass", t.txtCurrentPaxClass, BoxKind::Text},
                               {"ClassGroup", t.txtCurrentClassGroup, BoxKind::Text},
                               {"BestTime", t.txtCurrentBest, BoxKind::Time, true},
                               {"BestPax", t.txtCurrentBestPax, BoxKind::Time, true}};
    for (std::size_t i = 0; i < store::kRunCount; ++i)
        out.push_back({store::kTimeColumns[i], t.txtCurrentTime[i], BoxKind::Time});
    for (std::size_t i = 0; i < store::kRunCount; ++i)
        out.push_back({store::kConeColumns[i], t.txtCurrentPylon[i], BoxKind::Cones});
    return out;
}

// A stored column as the current car's box shows it.
QString shownText(store::Recordset& rs, const CarBox& b)
{
    const QString stored = rs.Fields(b.column).text();
    return b.kind == BoxKind::Text ? stored : store::trimBlanks(stored);
}

// Two texts of a box that store the same value ("45.100" and "45.1").
bool sameValue(BoxKind kind, const QString& a, const QString& b)
{
    switch (kind) {
    case BoxKind::Time:
        return RunTime::fromText(a) == RunTime::fromText(b);
    case BoxKind::Cones:
        return store::roundHalfEven(store::numericValue(a)) ==
               store::roundHalfEven(store::numericValue(b));
    case BoxKind::Text:
        break;
    }
    return a == b;
}

QString columnLabel(const char* column)
{
    const store::TableDef& t = store::eventTable(u"Entries");
    return t.columns[std::size_t(t.columnIndex(QString::fromLatin1(column)))].label;
}

} // namespace

void frmTiming::fillCurrent(store::Recordset& rs)
{
    setBox(txtCurrentNumber, rs.Fields("CarNumb").text());
    setBox(txtCurrentClass, rs.Fields("Class").text());
    carAsRead_.clear();
    for (const CarBox& b : carBoxes(*this)) {
        carAsRead_.push_back(shownText(rs, b));
        setBox(b.box, carAsRead_.back());
    }
    txtOldCarNumber = txtCurrentNumber->text();
    txtOldCarClass = txtCurrentClass->text();
}

bool frmTiming::LoadCurrentDriver(const QString& strCarNumb, const QString& strClass)
{
    store::Recordset& rs = entries();
    rs.Index(QStringLiteral("carclass"));
    rs.Seek(QStringLiteral("="), carNumberKey(strCarNumb), classKey(strClass));
    if (rs.NoMatch())
        return false;

    fillCurrent(rs);
    txtCurrentNumber->setEnabled(false);
    txtCurrentClass->setEnabled(false);
    unsavedRun_ = 0;
    DisplayCurrentStanding();
    return true;
}

bool frmTiming::SaveCurrentDriver(bool Modified)
{
    return saveCurrent(Modified, false);
}

QString frmTiming::keepNewRuns(const QList<std::pair<QString, QString>>& runs)
{
    QStringList kept;
    for (const auto& [time, cones] : runs) {
        unsavedRun_ = AddNewTime(time, cones);
        if (unsavedRun_ == 0) {
            txtInputTime->setText(time);
            txtInputPylons->setText(cones);
            CalcBestTime();
            return QStringLiteral("The run was not stored, and the car has no free run left: "
                                  "its time is back in the time box.");
        }
        kept << QString::number(unsavedRun_);
    }
    CalcBestTime();
    return QStringLiteral("The run was not stored: it is kept as run %1, and Accept stores it.")
        .arg(kept.join(QStringLiteral(" and ")));
}

bool frmTiming::saveCurrent(bool modified, bool accepting)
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

    const std::vector<CarBox> boxes = carBoxes(*this);
    std::vector<QString> here;
    for (const CarBox& b : boxes)
        here.push_back(b.box->text());
    // The runs filed here on free runs of the entry as read: not stored yet.
    QList<std::pair<QString, QString>> newRuns;
    const QLineEdit* runTime = nullptr;
    const QLineEdit* runCones = nullptr;
    for (std::size_t r = 0; r < store::kRunCount && !carAsRead_.empty(); ++r)
        if (scoring::isFreeRun(carAsRead_[kFirstTime + r]) &&
            !scoring::isFreeRun(here[kFirstTime + r]))
            newRuns.push_back({here[kFirstTime + r], here[kFirstCones + r]});
    if (unsavedRun_ > 0) {
        runTime = txtCurrentTime[std::size_t(unsavedRun_ - 1)];
        runCones = txtCurrentPylon[std::size_t(unsavedRun_ - 1)];
    }

    // Refused: the boxes show the entry as stored now, with the runs not stored yet kept.
    const auto refuse = [&] {
        fillCurrent(rs);
        txtCurrentNumber->setEnabled(false);
        txtCurrentClass->setEnabled(false);
        QString text = store::changedByAnotherWorkstation();
        if (!newRuns.isEmpty())
            text += QStringLiteral(". ") + keepNewRuns(newRuns);
        shell::msgBox(text, QStringLiteral("Entry Changed"));
        return false;
    };

    // Another workstation may write the entry between the look-up and the write, which is then
    // refused with the entry read again: the boxes are merged once more with what it holds.
    for (int attempt = 1;; ++attempt) {
        rs.Seek(QStringLiteral("="), txtOldCarNumber, txtOldCarClass);
        if (rs.NoMatch()) {
            shell::msgBox(QStringLiteral("Car/Class not found. Record not updated."));
            return false;
        }

        std::vector<QString> asRead = carAsRead_;
        QStringList overruled; // changed here and otherwise elsewhere; the stored value kept
        bool clash = false;
        bool rescore = false; // a run or the PAX class taken as stored: the best times follow
        for (std::size_t i = 0; i < boxes.size() && !asRead.empty(); ++i) {
            const CarBox& b = boxes[i];
            const QString stored = shownText(rs, b);
            bool take = sameValue(b.kind, here[i], asRead[i]);
            if (!take && !b.best && !sameValue(b.kind, stored, asRead[i]) &&
                !sameValue(b.kind, stored, here[i])) {
                if (!accepting || b.box == runTime || b.box == runCones) {
                    clash = true;
                    break;
                }
                overruled << columnLabel(b.column);
                take = true;
            }
            // A box keeps its text where it stores the value already ("44.900" for "44.9").
            take = take && !sameValue(b.kind, stored, here[i]);
            if (take) {
                if (!b.best)
                    rescore = rescore || b.kind != BoxKind::Text || b.box == txtCurrentPaxClass;
                asRead[i] = stored;
            }
            setBox(b.box, take ? stored : here[i]);
        }
        if (clash)
            return refuse();
        if (rescore)
            CalcBestTime();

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
            if (modified)
                rs.Fields("ModifiedTag") = true;
            rs.Update();
        } catch (const store::RowChangedError&) {
            rs.CancelUpdate();
            for (std::size_t i = 0; i < boxes.size(); ++i)
                setBox(boxes[i].box, here[i]);
            if (attempt < 3)
                continue;
            // Written over and over meanwhile: the cursor holds the entry as it stands now.
            return refuse();
        } catch (const store::DbError& e) {
            rs.CancelUpdate();
            // The boxes that took the stored value show it as read.
            carAsRead_ = asRead;
            showStoreError(e);
            return false;
        }
        if (!overruled.isEmpty())
            shell::msgBox(QStringLiteral("The run was stored, but %1: the change made here to "
                                         "the %2 was not kept.")
                              .arg(store::changedByAnotherWorkstation(),
                                   overruled.join(QStringLiteral(" and "))),
                          QStringLiteral("Entry Changed"));
        break;
    }

    txtCurrentNumber->setText(newNumber);
    txtCurrentClass->setText(newClass);
    txtOldCarNumber = txtCurrentNumber->text();
    txtOldCarClass = txtCurrentClass->text();
    txtCurrentNumber->setEnabled(false);
    txtCurrentClass->setEnabled(false);
    if (!carAsRead_.empty()) {
        carAsRead_.clear();
        for (const CarBox& b : boxes)
            carAsRead_.push_back(b.box->text());
    }
    unsavedRun_ = 0;
    // An accept shows its standing, FTD and FPD included, right after the save.
    if (!accepting)
        ShowFastestOfDay();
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
    carAsRead_.clear();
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
