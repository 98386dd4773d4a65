// The whole import on any bytes, as Import Entries reads a file: the text, its lines, the
// layout (an entry file's four fields, or the columns of the mapping file beside the event file
// when the first line names them), then each record through the entry form into a temporary
// event file (the record loop, registration::importEntries, on registration::EntryForm).
// Properties: nothing crashes or throws; an export the mapping cannot read is refused with a
// message before anything is stored; each record is either stored (its row is then in Entries
// with the fields the form held, none with a control character) or refused with a message and a
// title; each line that holds no record is told with its line number and why; no message holds
// a control character but the line ends of its own (what it quotes of the file shows them as
// escapes); the event file never fails, so no record is left
// unread; the count message adds up (every line read, the entries added, the rest not stored);
// and Entries holds exactly the rows stored.
//
// Input: the bytes of the file. Each input gets an event file of its own with the class table
// below and no entries; beside it, a column mapping file for exports with the columns First
// Name, Last Name, Number, Class, Car Year, Car Make and Car Model.
#include "fuzz_check.h"
#include "registration/column_map.h"
#include "registration/entry_form.h"
#include "registration/entry_import.h"
#include "registration/import_reader.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/run_time.h"
#include "store/text_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

using registration::EntryField;
using registration::ImportLine;

// The fields of a stored record as the form held them when Add stored it.
struct Stored
{
    int line = 0;
    QString car, cls, driver, carDesc;
};

// The folder of the run: a template event file with the class table, and the mapping file.
struct Files
{
    QTemporaryDir folder{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                             ? QStringLiteral("/dev/shm/import-entries-fuzz-XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/import-entries-fuzz-XXXXXX")};
    QString classes = folder.filePath(QStringLiteral("classes.db"));
    QString event = folder.filePath(QStringLiteral("event.db"));
    QString map = registration::columnMapBeside(event);
};

const Files& files()
{
    static const Files f = [] {
        Files made;
        store::EventDatabase::create(made.classes);
        store::OpenEventDatabase(made.classes);
        const char* const classes[][3] = {
            {"SS", "0.823", "D"}, {"STS", "0.811", "E"}, {"ES", "0.795", "D"}, {"SM", "0.854", "E"},
            {"NOV", "1", "F"},    {"LAD", "1", "F"},     {"Z", "1", "F"}};
        for (const auto& c : classes) {
            store::rsPax->AddNew();
            store::rsPax->Fields("Class") = QString::fromLatin1(c[0]);
            store::rsPax->Fields("pax") = store::RunTime::fromText(QString::fromLatin1(c[1]));
            store::rsPax->Fields("ClassGroup") = QString::fromLatin1(c[2]);
            store::rsPax->Update();
        }
        store::CloseEventDatabase();
        QFile map(made.map);
        if (!map.open(QIODevice::WriteOnly) ||
            map.write("driver = First Name + Last Name\ncar number = Number\nclass = Class\n"
                      "car = Car Year + Car Make + Car Model\n") < 0)
            std::abort();
        return made;
    }();
    return f;
}

// A fresh event file for each input, a copy of the template: an input does the same alone as
// after any other.
void openFreshEventFile()
{
    const Files& f = files();
    store::CloseEventDatabase();
    for (const char* end : {"", "-wal", "-shm"})
        QFile::remove(f.event + QLatin1String(end));
    if (!QFile::copy(f.classes, f.event))
        std::abort();
    store::OpenEventDatabase(f.event);
}

class Recorder : public registration::ImportDriver
{
public:
    explicit Recorder(QString about) : about_(std::move(about)) {}
    // Why a line holds no record, as the layout in use says it.
    std::function<QString(const ImportLine&)> misfit;

    registration::EntryForm& form() override { return form_; }
    void pressNew() override { form_.New(); }
    bool pressAdd(const ImportLine& record, const QString& name) override
    {
        FUZZ_CHECK(name.startsWith(QStringLiteral("Line %1").arg(record.number)),
                   name + QStringLiteral(" // ") + about_);
        FUZZ_CHECK(store::firstControl(name) < 0, store::visibleText(name) + " // " + about_);
        const std::optional<registration::Refusal> refusal = form_.Add();
        if (refusal) {
            FUZZ_CHECK(!refusal->text.isEmpty() && !refusal->title.isEmpty(), about_);
            FUZZ_CHECK(store::firstControl(refusal->text) < 0, about_);
            refused.push_back(record.number);
            return false;
        }
        for (EntryField f : registration::kEntryFields)
            FUZZ_CHECK(store::firstControl(form_.text(f)) < 0, about_);
        stored.push_back({record.number, form_.text(EntryField::Car), form_.text(EntryField::Class),
                          form_.text(EntryField::Driver), form_.text(EntryField::CarDesc)});
        return true;
    }
    void skipLine(const ImportLine& line, const QString& reason) override
    {
        FUZZ_CHECK(reason == misfit(line) && !reason.isEmpty(),
                   reason + QStringLiteral(" // ") + about_);
        const QString told = registration::skippedLineMessage(line, reason);
        FUZZ_CHECK(store::firstControl(told) < 0, store::visibleText(told) + " // " + about_);
        // Its number of fields, or a control character that one of its fields holds.
        const QString head = QStringLiteral("Line %1 of the file has ").arg(line.number);
        FUZZ_CHECK(told.startsWith(head) && told.endsWith(QStringLiteral(". The line is skipped.")),
                   told);
        const QString why = told.mid(head.size());
        bool control = false;
        for (const QString& field : line.fields)
            control = control || store::firstControl(field) >= 0;
        FUZZ_CHECK(why.startsWith(QStringLiteral("%1 field").arg(line.fields.size())) ||
                       (control && (why.startsWith(QStringLiteral("a NUL byte in the ")) ||
                                    why.startsWith(QStringLiteral("a control character (")))),
                   told + QStringLiteral(" // ") + about_);
        skipped.push_back(line.number);
    }
    void fileFailed(const QString& name, const QString& reason) override
    {
        // The event file is whole and has room: a record that makes it fail stops the import
        // and leaves every record after it unread.
        FUZZ_CHECK(false,
                   registration::aboutRecord(name, reason) + QStringLiteral(" // ") + about_);
    }

    std::vector<Stored> stored;
    std::vector<int> refused;
    std::vector<int> skipped;

private:
    registration::EntryForm form_;
    QString about_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    openFreshEventFile();
    const QString& mapPath = files().map;
    store::Recordset& entries = *store::rsEntries;

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString about = QString::fromLatin1(bytes.toHex(' '));
    std::vector<ImportLine> lines =
        registration::readImportLines(registration::importFileText(bytes));
    std::optional<registration::ColumnLayout> columns;
    try {
        columns = registration::screenImportLayout(lines, mapPath, QStringLiteral("entries.csv"));
    } catch (const registration::ColumnMapError& e) {
        // An export the mapping cannot read: told, and nothing imported.
        FUZZ_CHECK(!e.message().isEmpty() && lines.size() >= 2, about);
        FUZZ_CHECK(store::firstControl(QString(e.message()).remove(QLatin1Char('\n'))) < 0,
                   store::visibleText(e.message()) + " // " + about);
        return 0;
    }
    const qsizetype width = lines.empty() ? 0 : lines.front().fields.size();
    if (!lines.empty())
        lines.erase(lines.begin());
    // A record: a line of four fields, or of an export, as many as its first line names, with
    // no control character in the fields that make the entry: any in an entry file's, perhaps
    // none in an export's (its notes and e-mail are not taken).
    const auto isRecord = [&](const ImportLine& line) {
        if (!(columns ? line.fields.size() == width : registration::isEntryRecord(line)))
            return false;
        bool control = false;
        for (const QString& field : line.fields)
            control = control || store::firstControl(field) >= 0;
        if (!control)
            return true;
        if (!columns)
            return false;
        for (qsizetype f = 0; f < registration::kImportFields; ++f)
            if (store::firstControl(columns->field(line, registration::ImportField(f))) >= 0)
                return false;
        return true;
    };
    if (!columns) {
        // An entry file reads as it did before there were exports.
        const std::vector<ImportLine> records = registration::readImportRecords(bytes);
        FUZZ_CHECK(records.size() == lines.size(), about);
    }

    Recorder recorder(about);
    recorder.misfit = [&](const ImportLine& line) {
        return columns ? columns->misfit(line) : registration::RecordLayout().misfit(line);
    };
    registration::ImportOutcome outcome;
    {
        const store::CommandScope command;
        outcome = columns ? registration::importEntries(recorder, lines, *columns)
                          : registration::importEntries(recorder, lines);
    }

    int records = 0;
    for (const ImportLine& line : lines)
        records += isRecord(line) ? 1 : 0;
    FUZZ_CHECK(!outcome.stopped, about);
    FUZZ_CHECK(outcome.records == records, about);
    FUZZ_CHECK(outcome.records + outcome.skippedLines == int(lines.size()), about);
    const int notStored = int(lines.size()) - outcome.stored;
    FUZZ_CHECK(registration::importCountMessage(outcome, QStringLiteral("entries.csv")) ==
                   QStringLiteral("Read %1 record%2 of entries.csv: %3 entr%4 added, %5 not stored")
                       .arg(lines.size())
                       .arg(lines.size() == 1 ? QString() : QStringLiteral("s"))
                       .arg(outcome.stored)
                       .arg(outcome.stored == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                       .arg(notStored),
               about);
    FUZZ_CHECK(outcome.stored == int(recorder.stored.size()), about);
    FUZZ_CHECK(recorder.stored.size() + recorder.refused.size() == std::size_t(records), about);
    FUZZ_CHECK(recorder.skipped.size() == std::size_t(outcome.skippedLines), about);

    // Every line told once, in file order: stored, refused or skipped.
    std::vector<int> told;
    for (const Stored& s : recorder.stored)
        told.push_back(s.line);
    told.insert(told.end(), recorder.refused.begin(), recorder.refused.end());
    told.insert(told.end(), recorder.skipped.begin(), recorder.skipped.end());
    std::sort(told.begin(), told.end());
    std::vector<int> numbers;
    for (const ImportLine& line : lines)
        numbers.push_back(line.number);
    FUZZ_CHECK(told == numbers, about);

    // Entries holds the rows stored and nothing else, each found by its number and class.
    FUZZ_CHECK(entries.RecordCount() == int(recorder.stored.size()), about);
    std::set<std::pair<QString, QString>> keys;
    for (const Stored& s : recorder.stored) {
        const QString where = QStringLiteral("line %1 // %2").arg(s.line).arg(about);
        FUZZ_CHECK(keys.insert({store::carNumberKey(s.car), store::classKey(s.cls)}).second, where);
        entries.Index(QStringLiteral("CarClass"));
        entries.Seek(QStringLiteral("="), store::carNumberKey(s.car), store::classKey(s.cls));
        FUZZ_CHECK(!entries.NoMatch(), where);
        FUZZ_CHECK(entries.Fields("Driver").text() == s.driver, where);
        FUZZ_CHECK(entries.Fields("CarDesc").text() == s.carDesc, where);
    }
    return 0;
}
