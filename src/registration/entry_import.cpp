#include "registration/entry_import.h"

#include "store/db_error.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/journal.h"
#include "store/text_rules.h"

namespace registration {

namespace {

// The records of an import are written in batches, each one transaction with its journal rows:
// one disk sync a batch instead of one a record. A batch is settled (committed) when it is full,
// at the end, when a write fails and before any message box is shown, so that no box ever
// waits on the operator with the file's write lock held. A batch the file does not take is gone
// whole, its entries and their journal rows: its records count as not stored.
class ImportBatch
{
public:
    explicit ImportBatch(ImportOutcome& outcome) : outcome_(outcome), db_(store::dbEvent.get())
    {
        previous_ = current_;
        current_ = this;
    }
    ~ImportBatch()
    {
        current_ = previous_;
        if (open_) {
            // Only when an exception passes through the import: keep what the batch holds.
            try {
                settle();
            } catch (...) {
            }
        }
    }
    ImportBatch(const ImportBatch&) = delete;
    ImportBatch& operator=(const ImportBatch&) = delete;

    // Before a record goes through the form; throws DbError when the file takes no batch.
    void beforeRecord(int line)
    {
        if (!db_ || open_)
            return;
        db_->beginBulk();
        open_ = true;
        firstLine_ = lastLine_ = line;
    }
    void afterRecord(int line, bool stored)
    {
        lastLine_ = line;
        stored_ += stored ? 1 : 0;
        if (++records_ >= kImportBatch)
            settle();
    }
    // Commits the batch. When the file does not take it, its stored entries are taken off the
    // count and the reason is kept for failure().
    void settle()
    {
        if (!open_)
            return;
        open_ = false;
        const int stored = std::exchange(stored_, 0);
        records_ = 0;
        try {
            db_->commitBulk();
        } catch (const store::OutcomeUnknownError& e) {
            outcome_.stored -= stored;
            outcome_.unknown += stored;
            fail(e.message());
        } catch (const store::DbError& e) {
            outcome_.stored -= stored;
            fail(e.message());
        }
    }
    // Why the last batch was not taken, naming its lines; empty while every batch was.
    const QString& failure() const { return failure_; }

    static ImportBatch* current() { return current_; }

private:
    void fail(const QString& why)
    {
        if (failure_.isEmpty())
            failure_ =
                firstLine_ == lastLine_
                    ? QStringLiteral("Line %1: %2").arg(firstLine_).arg(why)
                    : QStringLiteral("Lines %1 to %2: %3").arg(firstLine_).arg(lastLine_).arg(why);
    }

    static inline ImportBatch* current_ = nullptr;
    ImportBatch* previous_ = nullptr;
    ImportOutcome& outcome_;
    store::EventDatabase* db_;
    bool open_ = false;
    int records_ = 0, stored_ = 0;
    int firstLine_ = 0, lastLine_ = 0;
    QString failure_;
};

} // namespace

void settleImportBatch()
{
    if (ImportBatch* batch = ImportBatch::current())
        batch->settle();
}

QString RecordLayout::misfit(const ImportLine& line) const
{
    if (QString misfit = fieldsMisfit(line); !misfit.isEmpty())
        return misfit;
    for (qsizetype f = 0; f < kImportFields; ++f) {
        const QString value = field(line, ImportField(f));
        if (const qsizetype at = store::firstControl(value); at >= 0)
            return QStringLiteral("%1 in the %2")
                .arg(store::describeControl(value[at]), importFieldName(ImportField(f)));
    }
    return {};
}

QString RecordLayout::fieldsMisfit(const ImportLine& line) const
{
    return isEntryRecord(line) ? QString() : wrongFieldCountReason(line);
}

QString RecordLayout::field(const ImportLine& line, ImportField f) const
{
    return line.field(f);
}

ImportOutcome importEntries(ImportDriver& driver, const std::vector<ImportLine>& records,
                            const RecordLayout& layout)
{
    const store::JournalAction journal(QStringLiteral("Import"));
    ImportOutcome outcome;
    ImportBatch batch(outcome);
    for (const ImportLine& record : records) {
        if (const QString misfit = layout.misfit(record); !misfit.isEmpty()) {
            batch.settle();
            driver.skipLine(record, misfit);
            ++outcome.skippedLines;
            if (!batch.failure().isEmpty())
                break;
            continue;
        }
        ++outcome.records;
        // Until the exit steps have run (the class's look-up can fail too), the line alone.
        QString name = recordName(record, EntryForm());
        bool stored = false;
        try {
            driver.pressNew();
            EntryForm& form = driver.form();
            form.setText(EntryField::Car, layout.field(record, ImportField::CarNumber));
            form.setText(EntryField::Class, layout.field(record, ImportField::Class).toUpper());
            form.setText(EntryField::Driver, layout.field(record, ImportField::Driver).toUpper());
            form.setText(EntryField::CarDesc,
                         layout.field(record, ImportField::CarDescription).toUpper());
            for (EntryField f :
                 {EntryField::Car, EntryField::Class, EntryField::Driver, EntryField::CarDesc})
                form.leave(f);
            driver.fieldsPut();
            name = recordName(record, form);
            batch.beforeRecord(record.number);
            stored = driver.pressAdd(record, name);
            if (stored)
                ++outcome.stored;
        } catch (const store::DbError& e) {
            // Neither added nor refused where the server could not say which.
            if (dynamic_cast<const store::OutcomeUnknownError*>(&e))
                ++outcome.unknown;
            // What the batch took before this record stays, if the file still takes it.
            batch.settle();
            driver.fileFailed(name, e.message());
            if (!batch.failure().isEmpty())
                driver.fileFailed(QString(), batch.failure());
            outcome.stopped = true;
            return outcome;
        }
        batch.afterRecord(record.number, stored);
        // A batch settled before a message box (or when it was full) that the file refused.
        if (!batch.failure().isEmpty())
            break;
    }
    batch.settle();
    if (!batch.failure().isEmpty()) {
        driver.fileFailed(QString(), batch.failure());
        outcome.stopped = true;
    }
    return outcome;
}

QString recordName(const ImportLine& record, const EntryForm& form)
{
    const QString car = form.text(EntryField::Car).trimmed();
    const QString cls = form.text(EntryField::Class).trimmed();
    const QString line = QStringLiteral("Line %1").arg(record.number);
    if (car.isEmpty() && cls.isEmpty())
        return line;
    if (car.isEmpty())
        return line + QStringLiteral(" (class %1)").arg(cls);
    if (cls.isEmpty())
        return line + QStringLiteral(" (car %1)").arg(car);
    return line + QStringLiteral(" (car %1 %2)").arg(car, cls);
}

QString aboutRecord(const QString& name, const QString& text)
{
    return name.isEmpty() ? text : name + QStringLiteral(": ") + text;
}

QString importCountMessage(const ImportOutcome& outcome, const QString& file)
{
    const int read = outcome.read();
    QString message =
        QStringLiteral("Read %1 %2 of %3: %4 %5 added, %6 not stored")
            .arg(read)
            .arg(read == 1 ? QStringLiteral("record") : QStringLiteral("records"))
            .arg(file)
            .arg(outcome.stored)
            .arg(outcome.stored == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
            .arg(read - outcome.stored - outcome.unknown);
    if (outcome.unknown > 0)
        message += QStringLiteral(", %1 perhaps stored (the server could not be asked)")
                       .arg(outcome.unknown);
    if (outcome.stopped)
        message += QStringLiteral("; the import stopped at the failed write");
    return message;
}

QString importOpenErrorMessage(int code)
{
    return QStringLiteral("error opening file - msg#") + QString::number(code);
}

QString importTooLargeMessage(const QString& file, const QString& reason)
{
    return QStringLiteral("Cannot read %1: %2. Nothing is imported.").arg(file, reason);
}

bool PlainImport::pressAdd(const ImportLine&, const QString& name)
{
    const std::optional<Refusal> refusal = form_.Add();
    if (refusal)
        refused_(aboutRecord(name, refusal->text));
    return !refusal;
}

void PlainImport::skipLine(const ImportLine& line, const QString& reason)
{
    refused_(skippedLineMessage(line, reason));
}

void PlainImport::fileFailed(const QString& name, const QString& reason)
{
    refused_(aboutRecord(name, reason));
}
} // namespace registration
