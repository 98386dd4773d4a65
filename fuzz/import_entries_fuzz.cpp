// The whole import on any bytes: the entry file read, and each record through the entry form
// into a temporary event file, as Import Entries and `vantor import` do (the record loop,
// registration::importEntries, on registration::EntryForm). Properties: nothing crashes or
// throws; each record is either stored (its row is then in Entries with the fields the form
// held) or refused with a message and a title; each line without four fields is told with its
// line number; the event file never fails, so no record is left unread; the count message
// names every record that went through the form; and Entries holds exactly the rows stored.
//
// Input: the bytes of the entry file. The event file starts every input with the class table
// below and no entries.
#include "fuzz_check.h"
#include "registration/entry_form.h"
#include "registration/entry_import.h"
#include "registration/import_reader.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/run_time.h"
#include "store/text_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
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

// The event file of the run: made once, emptied of entries before each input.
void openEventFile()
{
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm/import-entries-fuzz-XXXXXX")
                                    : QDir::tempPath() +
                                          QStringLiteral("/import-entries-fuzz-XXXXXX"));
    static bool opened = false;
    if (opened)
        return;
    const QString path = folder.filePath(QStringLiteral("event.db"));
    store::EventDatabase::create(path);
    store::OpenEventDatabase(path);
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
    opened = true;
}

class Recorder : public registration::ImportDriver
{
public:
    explicit Recorder(QString about) : about_(std::move(about)) {}

    registration::EntryForm& form() override { return form_; }
    void pressNew() override { form_.New(); }
    bool pressAdd(const ImportLine& record) override
    {
        const std::optional<registration::Refusal> refusal = form_.Add();
        if (refusal) {
            FUZZ_CHECK(!refusal->text.isEmpty() && !refusal->title.isEmpty(), about_);
            refused.push_back(record.number);
            return false;
        }
        stored.push_back({record.number, form_.text(EntryField::Car), form_.text(EntryField::Class),
                          form_.text(EntryField::Driver), form_.text(EntryField::CarDesc)});
        return true;
    }
    void skipLine(const ImportLine& line) override
    {
        FUZZ_CHECK(!registration::isEntryRecord(line), about_);
        const QString told = registration::wrongFieldCountMessage(line);
        FUZZ_CHECK(told.startsWith(QStringLiteral("Line %1 of the file has %2 field")
                                       .arg(line.number)
                                       .arg(line.fields.size())),
                   told);
        skipped.push_back(line.number);
    }
    void fileFailed(const ImportLine& record, const QString& reason) override
    {
        // The event file is whole and has room: a record that makes it fail stops the import
        // and leaves every record after it unread.
        FUZZ_CHECK(false,
                   QStringLiteral("line %1: %2 // %3").arg(record.number).arg(reason, about_));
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
    openEventFile();
    store::Recordset& entries = *store::rsEntries;
    registration::ClearEntries(entries);
    FUZZ_CHECK(entries.RecordCount() == 0, QStringLiteral("entries left from the input before"));

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString about = QString::fromLatin1(bytes.toHex(' '));
    const std::vector<ImportLine> lines = registration::readImportRecords(bytes);

    Recorder recorder(about);
    registration::ImportOutcome outcome;
    {
        const store::CommandScope command;
        outcome = registration::importEntries(recorder, lines);
    }

    int records = 0;
    for (const ImportLine& line : lines)
        records += registration::isEntryRecord(line) ? 1 : 0;
    FUZZ_CHECK(!outcome.stopped, about);
    FUZZ_CHECK(outcome.records == records, about);
    FUZZ_CHECK(outcome.records + outcome.skippedLines == int(lines.size()), about);
    FUZZ_CHECK(registration::importCountMessage(outcome) ==
                   QString::number(records) + QStringLiteral(" entries added"),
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
