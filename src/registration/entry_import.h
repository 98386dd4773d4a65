#pragma once

#include "registration/entry_form.h"
#include "registration/import_reader.h"

#include <QString>
#include <functional>
#include <vector>

namespace registration {

// What drives the entry form during an import: the registration screen (its New and Add
// buttons, its boxes bound to the form) or the command line (a form of its own).
class ImportDriver
{
public:
    virtual ~ImportDriver() = default;
    virtual EntryForm& form() = 0;
    // New: each field a single blank.
    virtual void pressNew() = 0;
    // The four fields of the record are in the form and their exit steps have run.
    virtual void fieldsPut() {}
    // Add, which tells the operator why when it stores nothing, naming the record as `name`
    // ("Line 12 (car 42 XYZ)", recordName): in a file of hundreds, a bare "Class is invalid"
    // leaves the crew searching. True when the entry is in.
    virtual bool pressAdd(const ImportLine& record, const QString& name) = 0;
    // A line that holds no record: told with the reason (RecordLayout::misfit), and skipped.
    virtual void skipLine(const ImportLine& line, const QString& reason) = 0;
    // The event file failed (damaged, full, locked) on the record `name`: told, and the import
    // stops.
    virtual void fileFailed(const QString& name, const QString& reason) = 0;
};

// Where the four fields of an entry are in a line of the file. This one is the entry file's own:
// the four fields of the line in file order. An export's columns are another (column_map.h).
class RecordLayout
{
public:
    virtual ~RecordLayout() = default;
    // Why the line holds no record that can go through the form ("5 fields; an entry has 4
    // (driver, car number, class, car)", "a control character (ESC) in the driver"), or an
    // empty text when it holds one.
    QString misfit(const ImportLine& line) const;
    // A field of the record on a line whose fields make one (fieldsMisfit).
    virtual QString field(const ImportLine& line, ImportField f) const;

protected:
    // Why the line's fields make no record of this layout (their number), or an empty text.
    virtual QString fieldsMisfit(const ImportLine& line) const;
};

struct ImportOutcome
{
    int records = 0;      // records that went through the form, stored or not
    int stored = 0;       // of those, the entries added
    int unknown = 0;      // and those the server may have stored or not (it could not be asked)
    int skippedLines = 0; // lines that hold no record (a wrong number of fields, a control
                          // character in a field)
    bool stopped = false; // the event file failed; the records after it were not read

    // The lines read after the first: the records and the lines skipped.
    int read() const { return records + skippedLines; }
};

// Records written in one transaction, with their journal rows, before the batch is committed.
constexpr int kImportBatch = 250;

// The record loop of the import. Its writes go in batches of kImportBatch records (see
// settleImportBatch): a crash leaves whole batches, each with its journal rows, and the same
// file imported again adds what is missing. For each record: New; the car number as read, the
// class, driver and car description upper-cased, into their fields (cut to each field's limit);
// the exit steps of car number, class, driver and car description in this order; Add. A record
// that Add refuses does not stop the import; a line that holds no record of the layout is
// skipped, and so is one with a control character in a field of the entry (a NUL would cut the
// field short where it is read back, an ESC would reach the terminal of whoever lists the
// journal). A failure of the event file (store::DbError) stops it: every later write would fail
// the same way.
ImportOutcome importEntries(ImportDriver& driver, const std::vector<ImportLine>& records,
                            const RecordLayout& layout = RecordLayout());

// Commits the batch of the import running now, if one is open: called before a message box is
// shown during an import, so that the box never waits on the operator with the event file's
// write lock held. A batch the file does not take is told when the import goes on.
void settleImportBatch();

// How the import's messages name a record: its line and the car number and class the form holds
// after the exit steps, "Line 12 (car 42 XYZ)" ("Line 12" when both are empty).
QString recordName(const ImportLine& record, const EntryForm& form);
// A message about the record `name`: "Line 12 (car 42 XYZ): " and the text.
QString aboutRecord(const QString& name, const QString& text);

// The message at the end, in the same words on the screen and on the command line: "Read 31
// records of entries.csv: 26 entries added, 5 not stored", and "; the import stopped at the
// failed write" when the event file failed. `file` is the file as the operator named it.
QString importCountMessage(const ImportOutcome& outcome, const QString& file);
// The message when the chosen file cannot be opened: "error opening file - msg#" and the code.
QString importOpenErrorMessage(int code);
// The message when the chosen file is too large to be read (`reason`, store::TextFile): "Cannot
// read entries.csv: it is 200.1 MB, more than the 20 MB a file of entries may hold. Nothing is
// imported."
QString importTooLargeMessage(const QString& file, const QString& reason);

// The import without a screen, on a form of its own, for `vantor import` and the tests: a record
// that is not stored (a refusal of the form, a line skipped, a failed write) is told to `refused`
// in the words the screen's box shows ("Line 12 (car 42 XYZ): Class is invalid. ...").
class PlainImport : public ImportDriver
{
public:
    using Told = std::function<void(const QString& message)>;
    explicit PlainImport(Told refused) : refused_(std::move(refused)) {}

    EntryForm& form() override { return form_; }
    void pressNew() override { form_.New(); }
    bool pressAdd(const ImportLine& record, const QString& name) override;
    void skipLine(const ImportLine& line, const QString& reason) override;
    void fileFailed(const QString& name, const QString& reason) override;

private:
    EntryForm form_;
    Told refused_;
};

} // namespace registration
