#include "registration/entry_import.h"

#include "store/db_error.h"
#include "store/journal.h"
#include "store/text_rules.h"

namespace registration {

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
    for (const ImportLine& record : records) {
        if (const QString misfit = layout.misfit(record); !misfit.isEmpty()) {
            driver.skipLine(record, misfit);
            ++outcome.skippedLines;
            continue;
        }
        ++outcome.records;
        // Until the exit steps have run (the class's look-up can fail too), the line alone.
        QString name = recordName(record, EntryForm());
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
            if (driver.pressAdd(record, name))
                ++outcome.stored;
        } catch (const store::DbError& e) {
            // Neither added nor refused where the server could not say which.
            if (dynamic_cast<const store::OutcomeUnknownError*>(&e))
                ++outcome.unknown;
            driver.fileFailed(name, e.message());
            outcome.stopped = true;
            break;
        }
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
    return name + QStringLiteral(": ") + text;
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
