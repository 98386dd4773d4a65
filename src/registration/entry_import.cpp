/*
 * Feeds the records of an import file one at a time through the entry form, so they meet the same
 * checks and derivations as typed entries. importEntries asks the layout whether a line is a
 * record and what its fields are, and works New, the exit steps and Add through an ImportDriver.
 * PlainImport is a driver with its own form that reports failures by line number.
 */
#include "registration/entry_import.h"

#include "store/db_error.h"
#include "store/journal.h"

namespace registration {

QString RecordLayout::misfit(const ImportLine& line) const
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
    for (const ImportLine& record : records) {
        if (const QString misfit = layout.misfit(record); !misfit.isEmpty()) {
            driver.skipLine(record, misfit);
            ++outcome.skippedLines;
            continue;
        }
        // Counted before Add is tried: 10 records with 2 refused end as records 10 and stored 8.
        ++outcome.records;
        try {
            driver.pressNew();
            EntryForm& form = driver.form();
            form.setText(EntryField::Car, layout.field(record, ImportField::CarNumber));
            form.setText(EntryField::Class, layout.field(record, ImportField::Class).toUpper());
            form.setText(EntryField::Driver, layout.field(record, ImportField::Driver).toUpper());
            form.setText(EntryField::CarDesc,
                         layout.field(record, ImportField::CarDescription).toUpper());
            // The class step fills bump class, PAX class and group, which New left blank and Add
            // checks.
            for (EntryField f :
                 {EntryField::Car, EntryField::Class, EntryField::Driver, EntryField::CarDesc})
                form.leave(f);
            driver.fieldsPut();
            if (driver.pressAdd(record))
                ++outcome.stored;
        } catch (const store::DbError& e) {
            driver.fileFailed(record, e.message());
            // The failing record is already in records but not in stored.
            outcome.stopped = true;
            break;
        }
    }
    return outcome;
}

QString importCountMessage(const ImportOutcome& outcome)
{
    return QString::number(outcome.records) + QStringLiteral(" entries added");
}

QString importOpenErrorMessage(int code)
{
    return QStringLiteral("error opening file - msg#") + QString::number(code);
}

bool PlainImport::pressAdd(const ImportLine& record)
{
    // A refusal is reported and returned as false, which lets the loop go on; a DbError passes
    // through to importEntries.
    const std::optional<Refusal> refusal = form_.Add();
    if (refusal)
        refused_(record.number, refusal->text);
    return !refusal;
}

void PlainImport::skipLine(const ImportLine& line, const QString& reason)
{
    refused_(line.number, reason);
}

void PlainImport::fileFailed(const ImportLine& record, const QString& reason)
{
    refused_(record.number, reason);
}
} // namespace registration
