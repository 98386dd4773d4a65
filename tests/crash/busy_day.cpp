// A busy day at the workstation, for the kill tests that run other programs on the event file
// beside it. It starts the real main menu offscreen (scripted ports, message boxes and file
// dialogs) on the event file named in the stored settings, opens the timing screen through the
// menu and then the registration screen beside it, as the crew does, and runs the day: runs
// accepted as accept_runs accepts them (timing_crew.h), and between them, now and then, an
// entry typed on the registration screen and added, a small entry file of new cars imported
// through "Import  Entries", "Write to File", and a backup of the event file as the screens
// make it. Each new car joins the line for its runs. After each change has returned it prints
// one line and flushes it:
//
//   accepted CAR CLASS RUN TIME CONES
//   entry CAR CLASS                      (a car added or imported, one line each)
//
// Its new cars take the numbers from 1000 on, after the highest of 1000 to 1199 the file holds,
// until 1199 is taken (run_plan.h): so the day ends, and other programs' entries do not meet
// them. When no car has a free run left it prints "full" and ends with 0. Anything unexpected
// (a message box, a change not shown as stored) goes to standard error and ends it with 2.
//
//   busy_day EVENT_FILE --seed S [--results FOLDER]
#include "app/frmMainMenu.h"
#include "crash/run_plan.h"
#include "crash/timing_crew.h"
#include "registration/frmEntry.h"
#include "shell/event_backup.h"
#include "shell/settings.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/text_rules.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using crashkit::Car;
using crashkit::checkNoMessage;
using crashkit::giveUp;
using crashkit::kCarsImported;
using crashkit::kFirstNewCar;
using crashkit::kLastNewCar;

// Presses the menu's button for a screen, as the crew does, with the menu the active window.
template <class Screen>
Screen& openThroughMenu(app::frmMainMenu& menu, const char* button,
                        QWidget* (app::frmMainMenu::*opened)() const, testkit::ScreenHarness& h)
{
    QApplication::setActiveWindow(&menu);
    auto* b = menu.findChild<QPushButton*>(QLatin1String(button));
    if (!b)
        giveUp(QStringLiteral("the main menu has no %1").arg(QLatin1String(button)));
    b->click();
    auto* screen = qobject_cast<Screen*>((menu.*opened)());
    if (!screen)
        giveUp(QStringLiteral("%1 opened no screen: %2")
                   .arg(QLatin1String(button), crashkit::told(h.dialogs())));
    return *screen;
}

// The registration crew: new cars typed in or imported, each checked in the entry list.
class RegistrationCrew
{
public:
    RegistrationCrew(testkit::ScreenHarness& h, registration::frmEntry& s,
                     crashkit::TimingCrew& timing)
        : h_(h), s_(s), timing_(timing), next_(firstFreeNumber())
    {
    }

    // New clicked with the mouse (the focus goes to the car number), then the four fields as the
    // operator types them, each left with Tab, and Enter in the last, which presses Add.
    void addByKeys()
    {
        QApplication::setActiveWindow(&s_);
        const Car car = nextCar();
        QTest::mouseClick(s_.cmdClearEntry, Qt::LeftButton);
        const std::pair<QLineEdit*, QString> fields[] = {
            {s_.txtInpCar, car.number},
            {s_.txtInpClass, car.cls},
            {s_.txtInpDriver, QStringLiteral("ADDED ") + car.number},
            {s_.txtInpCarDesc, QStringLiteral("CAR ") + car.number}};
        for (const auto& [box, text] : fields) {
            if (QApplication::focusWidget() != box)
                giveUp(QStringLiteral("%1 does not have the focus").arg(box->objectName()));
            QTest::keyClicks(box, text);
            QTest::keyClick(box, box == s_.txtInpCarDesc ? Qt::Key_Return : Qt::Key_Tab);
        }
        checkNoMessage(h_.dialogs(), "an Add");
        entered(car, "an Add");
    }

    // Whether the day still takes new cars (an import takes a few).
    bool open() const { return next_ + kCarsImported - 1 <= kLastNewCar; }

    // A file of a few new cars, chosen in the file dialog.
    void importFile()
    {
        QApplication::setActiveWindow(&s_);
        std::vector<Car> cars;
        QByteArray text = "\"Driver\",\"Car #\",\"Class\",\"Car\"\r\n";
        for (int i = 0; i < kCarsImported; ++i) {
            cars.push_back(nextCar());
            text += QStringLiteral("\"IMPORTED %1\",%1,%2,Miata\r\n")
                        .arg(cars.back().number, cars.back().cls.toLower())
                        .toLatin1();
        }
        const QString path =
            QDir(h_.folder()).filePath(QStringLiteral("entries-%1.csv").arg(cars.front().number));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush())
            giveUp(QStringLiteral("cannot write %1").arg(path));
        f.close();
        h_.dialogs().queueFile(path);
        s_.cmdImport->click();
        const QStringList expected{
            QStringLiteral("Read %1 records of %2: %1 entries added, 0 not stored")
                .arg(kCarsImported)
                .arg(QFileInfo(path).fileName())};
        if (h_.dialogs().texts() != expected)
            giveUp(QStringLiteral("the import told: ") + crashkit::told(h_.dialogs()));
        h_.dialogs().clear();
        for (const Car& car : cars)
            entered(car, "the import");
    }

private:
    static int firstFreeNumber()
    {
        int highest = kFirstNewCar - 1;
        store::Recordset& rs = *store::rsEntries;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            const int n = store::trimBlanks(rs.Fields("CarNumb").text()).toInt();
            if (n <= kLastNewCar)
                highest = std::max(highest, n);
        }
        return highest + 1;
    }

    Car nextCar()
    {
        static const char* const classes[] = {"SS", "ES", "STS"};
        const int n = next_++;
        return {QString::number(n), QLatin1String(classes[n % 3])};
    }

    // The car is in the entry list, which shows what is stored: it is told, and lines up.
    void entered(const Car& car, const char* during)
    {
        bool listed = false;
        for (int i = 0; i < s_.lstCurrentEntries->count() && !listed; ++i) {
            const QStringList w =
                s_.lstCurrentEntries->item(i)->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            listed = w.size() >= 2 && w[0] == car.number && w[1] == car.cls;
        }
        if (!listed)
            giveUp(QStringLiteral("car %1 %2 is not in the entry list after %3")
                       .arg(car.number, car.cls, QLatin1String(during)));
        crashkit::say(QStringLiteral("entry %1 %2").arg(car.number, car.cls));
        timing_.lineUp(car);
    }

    testkit::ScreenHarness& h_;
    registration::frmEntry& s_;
    crashkit::TimingCrew& timing_;
    int next_;
};

// The day: the screens opened through the menu, then runs and the registration crew's work
// between them until no car has a free run left.
int busyDay(const crashkit::Arguments& args, testkit::ScreenHarness& h)
{
    {
        // As the crew leaves them: the event file, and no configuration screen at the start.
        shell::Settings settings;
        settings.setDbName(args.path);
        settings.setLoadConfigScreen(false);
        if (!settings.sync())
            giveUp(QStringLiteral("the settings cannot be stored"));
    }
    app::frmMainMenu menu;
    menu.show();
    auto& t =
        openThroughMenu<timing::frmTiming>(menu, "cmdTiming", &app::frmMainMenu::timingScreen, h);
    auto& entry = openThroughMenu<registration::frmEntry>(menu, "cmdRegistration",
                                                          &app::frmMainMenu::registrationScreen, h);
    testkit::ScreenHarness::processEvents();
    checkNoMessage(h.dialogs(), "the opening of the screens");

    crashkit::TimingCrew timing(h, t, args.seed);
    RegistrationCrew registration(h, entry, timing);
    for (int accepts = 1; timing.acceptNext(); ++accepts) {
        if (accepts % 4 == 1 && registration.open())
            registration.addByKeys();
        if (accepts % 10 == 6 && registration.open())
            registration.importFile();
        if (accepts % 6 == 3) {
            t.cmdWriteToFile->click();
            checkNoMessage(h.dialogs(), "Write to File");
        }
        if (accepts % 9 == 8) {
            if (!shell::backupEventFile())
                giveUp(QStringLiteral("the backup failed"));
            checkNoMessage(h.dialogs(), "a backup");
        }
    }
    crashkit::say(QStringLiteral("full"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return crashkit::runDay(argc, argv, busyDay);
}
