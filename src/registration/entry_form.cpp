/*
 * Keeps the registration form's seven texts and moves them between the operator, the event's
 * entries and the permanent numbers. Texts enter through setText, leave normalizes them and
 * derives bump class, PAX class and group from the class, and each store command runs
 * CheckEntryForm before it seeks car number and class on the "CarClass" index. What a miss means
 * is left to the command: Add and Perm need one, Update needs a hit. The shared cursors are state
 * too, since a seek or walk here changes their index and current row for whoever uses them next.
 * Update also relies on the snapshot that readEntry takes, to notice changes made elsewhere.
 */
#include "registration/entry_form.h"

#include "scoring/class_rules.h"
#include "store/db_error.h"
#include "store/event_handles.h"
#include "store/journal.h"
#include "store/recordset.h"
#include "store/refusals.h"
#include "store/run_time.h"
#include "store/schema.h"
#include "store/text_rules.h"

namespace registration {

namespace {

// The rows stand in the order of EntryField, because fieldInfo uses the enum value as the index; a
// field added or moved there must be added or moved here as well.
const std::array<EntryFieldInfo, 7> kFieldInfo = {{
    {"txtInpCar", "Car#", 4, "Up to 4 digits, leading zeros are significant", "CarNumb"},
    {"txtInpClass", "Class", 4,
     "Classes may be suffixed with N for Novice, L for Ladies, Z for Pax", "Class"},
    {"txtInpDriver", "Driver", 30, "", "Driver"},
    {"txtInpCarDesc", "Car", 30, "", "CarDesc"},
    {"txtInpBump", "Bump", 4, "Class this car is bumped into. Mainly used for special classes",
     "Bump"},
    {"txtInpPaxClass", "Pax Class", 4, "Class Pax factor applied to this entry", "PaxClass"},
    {"txtInpGroup", "Class Group", 1,
     "Grouping for prints, A=stock, B=SP, C=Prep, D=Mod, E=ST*,SM, F=special", "ClassGroup"},
}};

const QString kNovice = QStringLiteral("NOV");
const QString kLadies = QStringLiteral("LAD");
const QString kPax = QStringLiteral("Z");

// Turns a cursor that is not open into a DbError, so the commands can work with a reference and
// callers handle a closed event like a failed write.
store::Recordset& cursor(store::Recordset* rs)
{
    if (!rs)
        throw store::DbError(QStringLiteral("No event file is open."));
    return *rs;
}

// Whether a text reads as a number: blanks around it, an optional sign, digits with at most one
// decimal point (at least one digit), an optional exponent.
bool readsAsNumber(QStringView text)
{
    const QStringView t = store::trimmedBlanks(text);
    qsizetype i = 0;
    const auto digitsFrom = [&] {
        const qsizetype start = i;
        // QChar::isDigit also accepts digits of other scripts; the bound of 128 keeps only 0 to 9.
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
            ++i;
        return i - start;
    };
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    // Digits before and after the point are counted together, so "5." and ".5" pass while "." or a
    // lone sign fails.
    qsizetype digits = digitsFrom();
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        digits += digitsFrom();
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == QLatin1Char('E') || t[i] == QLatin1Char('e'))) {
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
        if (digitsFrom() == 0)
            return false;
    }
    // Characters left over mean the text is no number: "12A" stops at index 2 of 3 and fails, as
    // does "1 2" at its inner blank.
    return i == t.size();
}

// A text with a control character is refused whatever field holds it (pasted, or read from a
// file): the field named in words, the title of that field's own check.
std::optional<Refusal> controlCharacterIn(EntryField field, const QString& text)
{
    // Indexed by EntryField like kFieldInfo, so it needs the same order; bump class, PAX class and
    // group share the title of the class.
    static constexpr const char* kTitles[] = {"Number Check", "Class Check", "Driver Check",
                                              "Car Check",    "Class Check", "Class Check",
                                              "Class Check"};
    const qsizetype at = store::firstControl(text);
    if (at < 0)
        return std::nullopt;
    // The field in the words the store's own messages name its column with.
    const store::TableDef& entries = store::eventTable(u"Entries");
    const store::ColumnDef& column = entries.columns[static_cast<std::size_t>(
        entries.columnIndex(QString::fromLatin1(fieldInfo(field).column)))];
    return Refusal{QStringLiteral("The %1 holds %2, which cannot be stored. Please correct.")
                       .arg(column.label, store::describeControl(text[at])),
                   QLatin1String(kTitles[static_cast<std::size_t>(field)]), field};
}

// An empty text gives the null QChar, which equals none of the suffix letters, so callers need no
// test for empty before they compare.
QChar lastChar(const QString& text)
{
    return text.isEmpty() ? QChar() : text.back();
}

// A list line's key: the car number in columns 1-4 and the class in 6-9, as the line holds them.
struct LineKey
{
    QString carNumb;
    QString cls;
};

// Reads back the layout listLine writes, so the offsets must agree. A line starting "  12 GSN "
// gives "  12" and "GSN ", padding included; the blank at index 4 belongs to neither.
LineKey lineKey(const QString& line)
{
    return {line.mid(0, 4), line.mid(5, 4)};
}

// Writes `text` over `line` from `column` (0-based), `width` characters: cut, or filled with
// the blanks the line already holds.
void overwrite(QString& line, int column, int width, const QString& text)
{
    // Only as many characters as the text has are replaced, not the full width, so the line keeps
    // its length and the columns after it stay in place.
    const QString part = text.left(width);
    line.replace(column, part.size(), part);
}

} // namespace

const EntryFieldInfo& fieldInfo(EntryField field)
{
    return kFieldInfo[static_cast<std::size_t>(field)];
}

// Callers get at least one character. A blank result still counts as empty in CheckEntryForm,
// which then looks the group up again.
QString GetClassGroup(const QString& cls)
{
    store::Recordset& pax = cursor(store::rsPax);
    pax.Index(QStringLiteral("class"));
    pax.Seek(QStringLiteral("="), cls);
    if (pax.NoMatch())
        return QStringLiteral(" ");
    const QString group = pax.Fields("ClassGroup").text().toUpper();
    return group.isEmpty() ? QStringLiteral(" ") : group;
}

void EntryForm::setText(EntryField field, const QString& text)
{
    // The cut is silent, and since the upper-casing steps come through here too, a text that grows
    // in upper case still fits its field.
    at(field) = text.left(fieldInfo(field).maxLength);
}

void EntryForm::leave(EntryField field)
{
    switch (field) {
    case EntryField::Car:
        // The field holds at most four characters, so the padding always fits.
        store::PadField(at(EntryField::Car), 4, false);
        return;
    case EntryField::Class: {
        // Upper-casing comes first because the suffix test below knows only capital letters: "gsn"
        // must become "GSN" to be taken as novice.
        setText(EntryField::Class, text(EntryField::Class).toUpper());
        const QString cls = text(EntryField::Class);
        const QChar last = lastChar(cls);
        if (last == QLatin1Char('N') || last == QLatin1Char('L') || last == QLatin1Char('Z')) {
            // "GSN" gives bump class "NOV" and PAX class "GS"; "GSZ" gives "Z" and "GS". What was
            // in both fields before is overwritten, even if typed by hand.
            setText(EntryField::Bump, last == QLatin1Char('N')   ? kNovice
                                      : last == QLatin1Char('L') ? kLadies
                                                                 : kPax);
            setText(EntryField::PaxClass, cls.chopped(1));
        } else {
            setText(EntryField::Bump, cls);
            setText(EntryField::PaxClass, cls);
        }
        const QString& bump = text(EntryField::Bump);
        const bool category = bump == kPax || bump == kLadies || bump == kNovice;
        // For a suffixed class the group is that of the category, so "GSN" looks up "NOV" and not
        // "GS". This comes last: if the look-up throws, bump and PAX class are already filled but
        // the group is still the old one.
        setText(EntryField::Group, GetClassGroup(category ? bump : text(EntryField::PaxClass)));
        return;
    }
    case EntryField::Driver:
    case EntryField::CarDesc:
    case EntryField::Bump:
    case EntryField::PaxClass:
    case EntryField::Group:
        setText(field, text(field).toUpper());
        return;
    }
}

void EntryForm::New()
{
    // A blank is not an empty string, so the checks trim before they test for empty.
    for (QString& f : fields_)
        f = QStringLiteral(" ");
    // Without this, a later Update could measure an entry against the snapshot of one edited
    // earlier.
    asRead_.reset();
}

// Works on the form itself: padding and upper-casing done before a fault is found stay in the
// fields when the check refuses.
std::optional<Refusal> EntryForm::CheckEntryForm()
{
    const auto fault = [](const char* text, const char* title, EntryField focus) {
        return Refusal{QLatin1String(text), QLatin1String(title), focus};
    };

    for (EntryField f : kEntryFields)
        if (std::optional<Refusal> fault = controlCharacterIn(f, text(f)))
            return fault;

    // Padding is repeated here because the text may have been set without its exit step, and the
    // seek that follows uses the padded number as its key.
    leave(EntryField::Car);
    if (store::trimBlanks(text(EntryField::Car)).isEmpty() || !readsAsNumber(text(EntryField::Car)))
        return fault("Car number must be a valid number", "Number Check", EntryField::Car);

    // The suffix comes off a copy only; the field keeps "GSN", which is what gets sought and
    // stored, while "GS" is what must be a valid class. A class of just "N" leaves nothing and is
    // refused.
    QString cls = text(EntryField::Class);
    const QChar classSuffix = lastChar(cls);
    if (classSuffix == QLatin1Char('N') || classSuffix == QLatin1Char('L') ||
        classSuffix == QLatin1Char('Z'))
        cls.chop(1);
    if (store::trimBlanks(cls).isEmpty() || !scoring::IsValidClass(cls))
        return fault("Class is invalid. Please enter a valid class.", "Class Check",
                     EntryField::Class);

    // A bump class may be a category with its own suffix dropped; "Z" must be a class itself.
    QString bump = text(EntryField::Bump);
    const QChar bumpSuffix = lastChar(bump);
    if (bumpSuffix == QLatin1Char('L') || bumpSuffix == QLatin1Char('N'))
        bump.chop(1);
    // The blank test looks at the whole field, the validity test at the shortened copy: "GSL" is
    // checked as "GS", but "LAD" and "NOV" end in other letters and are checked whole.
    if (store::trimBlanks(text(EntryField::Bump)).isEmpty() || !scoring::IsValidClass(bump))
        return fault("Bumped class is invalid. Please enter a valid class.", "Class Check",
                     EntryField::Bump);

    // No suffix is dropped here: the PAX class must be a valid class as it stands.
    if (store::trimBlanks(text(EntryField::PaxClass)).isEmpty() ||
        !scoring::IsValidClass(text(EntryField::PaxClass)))
        return fault("Pax class is invalid. Please enter a valid class.", "Class Check",
                     EntryField::PaxClass);

    if (store::trimBlanks(text(EntryField::Driver)).isEmpty())
        return fault("Must have a driver name entered.", "Driver Check", EntryField::Driver);
    leave(EntryField::Driver);

    if (store::trimBlanks(text(EntryField::CarDesc)).isEmpty())
        return fault("Must have a car description.", "Car Check", EntryField::CarDesc);
    leave(EntryField::CarDesc);

    // Unlike the class field's exit step, a bump class "Z" takes the group of the PAX class.
    if (store::trimBlanks(text(EntryField::Group)).isEmpty()) {
        // Reached only with a blank group, so one the operator typed or the exit step found is
        // kept.
        const QString& b = text(EntryField::Bump);
        const bool category = b == kLadies || b == kNovice;
        setText(EntryField::Group, GetClassGroup(category ? b : text(EntryField::PaxClass)));
    }
    return std::nullopt;
}

// Leaves the cursor on the matching row or with NoMatch set. Index must precede Seek, as the two
// values are matched against the current index. After a refusal the cursor has not been moved.
std::optional<Refusal> EntryForm::checkAndSeek(store::Recordset& rs)
{
    if (std::optional<Refusal> fault = CheckEntryForm())
        return fault;
    rs.Index(QStringLiteral("CarClass"));
    rs.Seek(QStringLiteral("="), text(EntryField::Car), text(EntryField::Class));
    return std::nullopt;
}

// Needs a row opened by AddNew or Edit, and nothing is kept until the caller runs the recordset's
// Update.
void EntryForm::writeEntry(store::Recordset& rs) const
{
    // The texts as the fields hold them; only the group is upper-cased on the way.
    for (EntryField f : kEntryFields) {
        const QString& value = text(f);
        rs.Fields(fieldInfo(f).column) = f == EntryField::Group ? value.toUpper() : value;
    }
}

std::optional<Refusal> EntryForm::Add()
{
    store::Recordset& rs = cursor(store::rsEntries);
    if (std::optional<Refusal> fault = checkAndSeek(rs))
        return fault;
    // The key includes the suffix, so car 12 in "GS" and car 12 in "GSN" are two entries.
    if (!rs.NoMatch())
        return Refusal{QStringLiteral("Car/Class already in entry list. Please correct."),
                       QStringLiteral("Duplicate"),
                       {}};
    rs.AddNew();
    writeEntry(rs);
    // Best times start as noTime(), whereas the single runs below start as a default RunTime with
    // zero cones.
    rs.Fields("BestTime") = store::RunTime::noTime();
    rs.Fields("BestPax") = store::RunTime::noTime();
    for (std::size_t i = 0; i < store::kRunCount; ++i) {
        rs.Fields(store::kTimeColumns[i]) = store::RunTime();
        rs.Fields(store::kConeColumns[i]) = 0;
    }
    rs.Fields("ModifiedTag") = false;
    rs.Update();
    return std::nullopt;
}

void EntryForm::readEntry(store::Recordset& rs)
{
    std::array<QString, 7> stored;
    for (EntryField f : kEntryFields) {
        // The snapshot keeps the stored text uncut, while the form gets it cut to the field's
        // limit. Comparing the cut text later would report a change for a value that was merely
        // too long.
        stored[index(f)] = rs.Fields(fieldInfo(f).column).text();
        setText(f, stored[index(f)]);
    }
    asRead_ = stored;
}

std::optional<Refusal> EntryForm::changedElsewhere(store::Recordset& rs, const QString& message)
{
    // Replaces what the operator typed with the stored row and renews the snapshot, so a second
    // Update is measured against what the form now shows. The cursor must be on that row.
    readEntry(rs);
    return Refusal{message, QStringLiteral("Entry Changed"), {}};
}

std::optional<Refusal> EntryForm::Update()
{
    store::Recordset& rs = cursor(store::rsEntries);
    if (std::optional<Refusal> fault = checkAndSeek(rs))
        return fault;
    if (rs.NoMatch())
        return Refusal{QStringLiteral("Car/Class not found.  Please us Add to add a new entry."),
                       QStringLiteral("Not Found"),
                       {}};
    // The form holds this entry as it was read: writing it over a change another workstation
    // made since would undo that change without anyone seeing it.
    if (asRead_ &&
        store::sameKey(rs.Fields("CarNumb").text(), (*asRead_)[index(EntryField::Car)]) &&
        store::sameKey(rs.Fields("Class").text(), (*asRead_)[index(EntryField::Class)])) {
        // Compared only when the sought entry is the one Edit read; after car number or class was
        // changed to name another entry, the snapshot says nothing about it.
        for (EntryField f : kEntryFields)
            if (rs.Fields(fieldInfo(f).column).text() != (*asRead_)[index(f)])
                return changedElsewhere(rs, store::changedByAnotherWorkstation());
    }
    rs.Edit();
    writeEntry(rs);
    try {
        // The comparison above catches changes made before this point; a RowChangedError covers
        // one that slips in between it and the write.
        rs.Update();
    } catch (const store::RowChangedError& e) {
        return changedElsewhere(rs, e.message()); // the cursor holds the entry as stored now
    }
    // The snapshot now differs from what was just written; kept, it would make the next Update of
    // this entry report our own change as another workstation's.
    asRead_.reset();
    return std::nullopt;
}

// The whole form is checked although four fields are stored, so a bad bump or PAX class refuses a
// permanent number too.
std::optional<Refusal> EntryForm::Perm()
{
    store::Recordset& rs = cursor(store::rsHistory);
    if (std::optional<Refusal> fault = checkAndSeek(rs))
        return fault;
    if (!rs.NoMatch())
        return Refusal{QStringLiteral("Car/Class already in perm number list. Please correct."),
                       QStringLiteral("Duplicate"),
                       {}};
    rs.AddNew();
    rs.Fields("CarNumb") = text(EntryField::Car);
    rs.Fields("Class") = text(EntryField::Class);
    rs.Fields("Driver") = text(EntryField::Driver);
    rs.Fields("CarDesc") = text(EntryField::CarDesc);
    rs.Update();
    return std::nullopt;
}

bool EntryForm::Edit(const QString& entryLine)
{
    store::Recordset& rs = cursor(store::rsEntries);
    if (!seekListLine(rs, entryLine))
        return false;
    readEntry(rs);
    return true;
}

bool EntryForm::CopyToForm(const QString& permLine)
{
    store::Recordset& rs = cursor(store::rsHistory);
    if (!seekListLine(rs, permLine))
        return false;
    for (EntryField f :
         {EntryField::Car, EntryField::Class, EntryField::Driver, EntryField::CarDesc})
        setText(f, rs.Fields(fieldInfo(f).column).text());
    // Only four fields are copied, so bump class, PAX class and group are derived from the class,
    // replacing those of the previous entry.
    leave(EntryField::Class);
    // The form now comes from the permanent list, so no Entries row stands behind it to compare
    // with.
    asRead_.reset();
    return true;
}

QString listLine(store::Recordset& rs)
{
    QString line(kListLineWidth, QLatin1Char(' '));
    overwrite(line, 0, 4, rs.Fields("CarNumb").text());
    overwrite(line, 5, 4, rs.Fields("Class").text());
    overwrite(line, 10, 30, rs.Fields("Driver").text());
    return line;
}

QStringList listLines(store::Recordset& rs)
{
    QStringList lines;
    // Leaves before MoveFirst, which needs a row to go to; the cursor and its index then stay as
    // they were.
    if (rs.RecordCount() == 0)
        return lines;
    lines.reserve(rs.RecordCount());
    rs.Index(QStringLiteral("CarClass"));
    // The walk moves the cursor itself and ends past the last row, so a caller must seek again
    // before using a current row.
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        lines << listLine(rs);
    return lines;
}

bool seekListLine(store::Recordset& rs, const QString& line)
{
    if (line.isEmpty())
        return false;
    const LineKey key = lineKey(line);
    rs.Index(QStringLiteral("CarClass"));
    rs.Seek(QStringLiteral("="), key.carNumb, key.cls);
    return !rs.NoMatch();
}

QString entryCountText(int count)
{
    // Padding never cuts: 37 becomes "  37", and 12345 keeps all five digits.
    return QString::number(count).rightJustified(4, QLatin1Char(' '));
}

int ClearEntries(store::Recordset& rsEntries)
{
    // Held until the function returns, so the deletions below run under this one journal action.
    const store::JournalAction journal(QStringLiteral("Clear Entry Database"));
    int count = 0;
    if (rsEntries.RecordCount() == 0)
        return count;
    rsEntries.Index(QStringLiteral("carnumb"));
    for (rsEntries.MoveFirst(); !rsEntries.Eof(); rsEntries.MoveNext()) {
        rsEntries.Delete();
        // Counted after Delete returns, so a deletion that throws is not included.
        ++count;
    }
    return count;
}

} // namespace registration
