#include "results/result_files.h"

#include "results/file_text.h"
#include "results/result_row.h"
#include "results/web_page.h"
#include "results/whole_file.h"
#include "scoring/standings.h"
#include "store/event_handles.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace results {

namespace {

// A cone count in "#0" right-aligned in 2; 100 or more is written as it is.
void alignedCones(FileText& file, int cones)
{
    if (cones >= 0 && cones <= 9)
        file.text(" ");
    file.digits(cones);
}

// Columns of the run lines; "allruns.txt" and "overall.txt" share them, "pax.txt" has its
// driver one column later and everything after it shifted by one.
struct RunColumns
{
    int driver;
    int car;
    int firstRun; // R1; P1 is 8 further, each next run 12 further
    int best;
    int pax;
    int bump;         // 0: not written
    int paxClass;     // 0: not written
    int driverLength; // 0: the whole trimmed name
};

// The cut at 18 characters keeps a name that starts at column 15 clear of the car at 34. The bump
// is not lost by the 0 here, since runLine writes it at column 11 for every layout.
constexpr RunColumns kAllRuns{15, 34, 64, 135, 144, 0, 0, 18};
constexpr RunColumns kOverall{15, 34, 64, 135, 144, 154, 159, 0};
constexpr RunColumns kPaxList{16, 35, 65, 136, 145, 155, 160, 0};

void runLine(FileText& file, const ResultRow& r, const RunColumns& c)
{
    file.text(r.carNumb).tab(6).text(r.cls).tab(11).text(r.bump);
    file.tab(c.driver).text(c.driverLength > 0 ? QStringView(r.driver).left(c.driverLength)
                                               : QStringView(r.driver));
    file.tab(c.car).text(r.carDesc);
    for (std::size_t i = 0; i < r.runs.size(); ++i) {
        const int column = c.firstRun + 12 * int(i);
        file.tab(column).time(r.runs[i], 7);
        alignedCones(file.tab(column + 8), r.cones[i]);
    }
    file.tab(c.best).time(r.bestTime, 7);
    file.tab(c.pax).time(r.bestPax, 7);
    if (c.bump > 0)
        file.tab(c.bump).text(r.bump);
    if (c.paxClass > 0)
        file.tab(c.paxClass).text(r.paxClass);
    file.endLine();
}

void byClassLine(FileText& file, const ResultRow& r)
{
    file.text(r.carNumb).tab(6).text(r.bump).tab(11).text(r.driver).tab(30).text(r.carDesc);
    file.tab(60).time(r.bestTime, 8).tab(70).time(r.bestPax, 8).endLine();
}

// Points by place within the bump class: 16, 12, 9, 6, 4, 3, 2, then 1.
int pointsFor(int place)
{
    static constexpr int kPoints[] = {16, 12, 9, 6, 4, 3, 2};
    // Place 1 reads index 0 for 16 points and place 7 reads index 6 for 2. Place 8 and beyond get
    // 1 point, as would a place below 1, which never reaches the array.
    return place >= 1 && place <= 7 ? kPoints[place - 1] : 1;
}

// A quoted field of the points file; a quote inside is doubled, so that a spreadsheet reads
// the value back as typed instead of ending the field there.
void csvField(FileText& file, QStringView value)
{
    file.text("\"");
    for (qsizetype quote; (quote = value.indexOf(u'"')) >= 0; value = value.mid(quote + 1))
        file.text(value.left(quote + 1)).text("\"");
    file.text(value).text("\"");
}

void pointsLine(FileText& file, const ResultRow& r, int place)
{
    QStringView number = r.carNumb;
    while (number.startsWith(u' '))
        number = number.mid(1);
    csvField(file, number);
    file.text(",");
    csvField(file, r.bump);
    file.text(",");
    csvField(file, r.driver);
    file.text(",").number(pointsFor(place)).endLine();
}

// About 170 characters a line.
qsizetype fileSize(std::size_t rows)
{
    return qsizetype(rows) * 180 + 400;
}

QByteArray runList(const char* title, const std::vector<ResultRow>& rows, const RunColumns& columns)
{
    FileText file(fileSize(rows.size()));
    file.text(QLatin1String(title)).endLine();
    file.blankLine();
    for (const ResultRow& r : rows)
        runLine(file, r, columns);
    return file.take();
}

} // namespace

namespace {

// Writes the files handed to it one after the other on a thread of its own, each synced and
// renamed into place, while the next one is built: the disk's syncs overlap the building. After
// the first file that fails the rest are not written. The thread touches no store and no
// window: only the bytes it is handed and the files.
class FileWriter
{
public:
    explicit FileWriter(const QString& prefix) : prefix_(prefix) {}
    ~FileWriter() { finish(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void add(ResultFile file)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(file));
        }
        ready_.notify_one();
    }
    // Waits until every file handed over is written, or one failed.
    void finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }
    // After finish(): how many were written, and the message of the one that failed.
    int written() const { return written_; }
    const QString& error() const { return error_; }

private:
    void run()
    {
        for (;;) {
            ResultFile f;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                f = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!error_.isEmpty())
                continue;
            const QString path = prefix_ + f.name;
            // A full disk or a pulled drive leaves the previous file as it was.
            if (const QString reason = writeWholeFile(path, f.bytes); !reason.isEmpty())
                error_ = QStringLiteral("Cannot write \"%1\": %2").arg(path, reason);
            else
                ++written_;
        }
    }

    const QString prefix_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<ResultFile> queue_;
    bool closed_ = false;
    int written_ = 0; // these two only by the thread until it ends
    QString error_;
    std::thread thread_{[this] { run(); }}; // last: it starts once the rest is set up
};

// The six files in their order, each handed to `take` as soon as it is built; false when the
// event has no entries.
bool buildFiles(const ResultPageInfo& info, QStringList* classesNotFound,
                const std::function<void(ResultFile)>& take)
{
    const QStringList missing = scoring::ClassCount();
    if (classesNotFound)
        *classesNotFound = missing;

    const std::vector<ResultRow> classPax = readResultRows(QStringLiteral("ClassPax"));
    if (classPax.empty())
        return false;
    const std::vector<ResultRow> bestTime = readResultRows(QStringLiteral("BestTime"));
    const std::vector<ResultRow> bestPax = readResultRows(QStringLiteral("BestPax"));

    FileText byClass(fileSize(classPax.size()));
    byClass.text("Results sorted by Class").endLine();
    byClass.blankLine();
    byClass.text("Car/Class").tab(14).text("Driver").tab(33).text("Car").tab(63).text("Best");
    byClass.tab(74).text("Pax").endLine();

    FileText allRuns(fileSize(classPax.size()));
    allRuns.text("Raw Times sorted by Class").endLine();
    allRuns.blankLine();
    allRuns.text("Car/Class").tab(11).text("Bump").tab(16).text("Driver");
    allRuns.tab(34).text("Car Desc");
    for (int run = 1; run <= store::kRunCount; ++run)
        allRuns.tab(67 + 12 * (run - 1)).text("Run ").digits(run);
    allRuns.tab(137).text("Best").tab(146).text("Pax").endLine();

    FileText points(qsizetype(classPax.size()) * 40);
    QString group = classPax.front().bump;
    int place = 0;
    for (const ResultRow& r : classPax) {
        if (r.bump != group) {
            byClass.blankLine();
            allRuns.blankLine();
            group = r.bump;
            place = 1;
        } else {
            ++place;
        }
        byClassLine(byClass, r);
        runLine(allRuns, r, kAllRuns);
        pointsLine(points, r, place);
    }

    take({QStringLiteral("byclass.txt"), byClass.take()});
    take({QStringLiteral("allruns.txt"), allRuns.take()});
    take({QStringLiteral("pax.txt"), runList("Sorted by PAX Time", bestPax, kPaxList)});
    take({QStringLiteral("overall.txt"), runList("Sorted by Best Time", bestTime, kOverall)});
    take({QStringLiteral("points.csv"), points.take()});
    take({QStringLiteral("byclass.htm"), webPage(info, classPax, bestPax, bestTime)});
    return true;
}

} // namespace

QList<ResultFile> buildResultFiles(const ResultPageInfo& info, QStringList* classesNotFound)
{
    QList<ResultFile> files;
    buildFiles(info, classesNotFound, [&](ResultFile f) { files.push_back(std::move(f)); });
    return files;
}

ResultFilesOutcome writeResultFiles(const QString& prefix, const ResultPageInfo& info)
{
    ResultFilesOutcome outcome;
    FileWriter writer(prefix);
    bool any = false;
    try {
        any = buildFiles(info, &outcome.classesNotFound,
                         [&](ResultFile f) { writer.add(std::move(f)); });
    } catch (const std::exception& e) {
        writer.finish();
        outcome.files = writer.written();
        outcome.error =
            QStringLiteral("Cannot read the results: %1").arg(QString::fromUtf8(e.what()));
        return outcome;
    }
    writer.finish();
    outcome.files = writer.written();
    outcome.error = writer.error();
    outcome.written = any && outcome.error.isEmpty();
    return outcome;
}

} // namespace results
