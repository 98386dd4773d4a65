#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace store {
class Recordset;
}

namespace registration {

// The seven fields of the entry form, in the order the frame shows them.
enum class EntryField { Car, Class, Driver, CarDesc, Bump, PaxClass, Group };
inline constexpr std::array<EntryField, 7> kEntryFields = {
    EntryField::Car,  EntryField::Class,    EntryField::Driver, EntryField::CarDesc,
    EntryField::Bump, EntryField::PaxClass, EntryField::Group};

// What the screen shows for a field and where it is stored.
struct EntryFieldInfo
{
    const char* control; // the text box's name, "txtInpCar"
    const char* label;   // "Car#"
    int maxLength;       // the most the field holds
    const char* toolTip; // empty when none
    const char* column;  // its column in Entries, "CarNumb"
};
const EntryFieldInfo& fieldInfo(EntryField field);

// What a command tells the operator when it stores nothing: an OK box with this text and title,
// and for a fault of the form the field that takes the focus.
struct Refusal
{
    QString text;
    QString title;
    std::optional<EntryField> focus;
};

// The ClassGroup of the class's pax row, upper-cased; " " when the class has no row or the row
// no group. Leaves rsPax on the index "class".
QString GetClassGroup(const QString& cls);

// The entry form and its rules, without widgets. The registration screen binds its seven boxes
// to one of these; the import (on the screen and in `vantor import`) drives one the same way:
//   form.New(); form.setText(Car, ...); ... form.leave(Car); ... form.Add();
// Reads and writes go through the shared cursors rsEntries, rsHistory and rsPax, which must be
// open; a write the event file refuses throws store::DbError.
class EntryForm
{
public:
    // All seven fields are empty at first.
    EntryForm() = default;

    const QString& text(EntryField field) const { return fields_[index(field)]; }
    // Puts text into a field as the program does: cut to the field's limit.
    void setText(EntryField field, const QString& text);

    // The exit step of a field, as the screen runs it when the field loses the focus: the car
    // number is trimmed and filled with leading blanks to four characters; the class is
    // upper-cased and fills bump class, PAX class and class group (the N, L and Z suffixes);
    // the other five are upper-cased in place.
    void leave(EntryField field);

    // New: each field holds a single blank.
    void New();

    // Checks the form as it stands: first that no field holds a control character (typed or
    // pasted, a NUL, an ESC), then in order car number, class, bump class, PAX class, driver,
    // car description; fills an empty group. Pads the car number and upper-cases driver and car
    // on the way. nullopt when the form may be stored, else the first fault.
    std::optional<Refusal> CheckEntryForm();

    // The store commands. Each runs CheckEntryForm first; nullopt when the row was written.
    // None of them clears the form: after Add and Update the screen presses New.
    // Add: a new Entries row (no runs, no times); refused when car number and class (as typed)
    // are entered already.
    std::optional<Refusal> Add();
    // Update: the entered car and class get the form's bump class, PAX class, driver, car and
    // group; runs, cones, best times and the manual-change mark stay. When the form was filled
    // by Edit from that entry and another workstation has changed the entry's fields since,
    // nothing is written: the form shows the entry as it is now stored, and the refusal says
    // so (store::changedByAnotherWorkstation()).
    std::optional<Refusal> Update();
    // Perm: a new permanent number (history) from car number, class, driver and car.
    std::optional<Refusal> Perm();

    // Edit: fills all seven fields from the entry named by a line of the entry list; nothing is
    // derived. False (the form unchanged) when no entry has that key.
    bool Edit(const QString& entryLine);
    // Copy to Form: fills car number, class, driver and car from the permanent number named by a
    // line of the permanent list, then runs the class field's exit step. False (unchanged) when
    // no permanent number has that key.
    bool CopyToForm(const QString& permLine);

private:
    static std::size_t index(EntryField f) { return static_cast<std::size_t>(f); }
    QString& at(EntryField f) { return fields_[index(f)]; }
    std::optional<Refusal> checkAndSeek(store::Recordset& rs);
    // The seven fields into the pending row of Entries.
    void writeEntry(store::Recordset& rs) const;
    // The seven fields from the current row of Entries, which the form now shows as read.
    void readEntry(store::Recordset& rs);
    std::optional<Refusal> changedElsewhere(store::Recordset& rs, const QString& message);

    std::array<QString, 7> fields_;
    // The entry's fields as stored when Edit filled the form from it; none after New.
    std::optional<std::array<QString, 7>> asRead_;
};

// ---- the two lists of the screen -----------------------------------------------------------

// A line of the entry list or the permanent list for the cursor's current row: 40 characters,
// car number in columns 1-4, class in 6-9, driver in 11-40 (cut at 30), blanks elsewhere.
inline constexpr int kListLineWidth = 40;
QString listLine(store::Recordset& rs);
// Every row of the table in "CarClass" order.
QStringList listLines(store::Recordset& rs);

// Seeks the row a list line names (its columns 1-4 and 6-9) on the "CarClass" index of `rs`.
// An empty line (nothing selected) names nothing. True when found; the cursor is on it.
bool seekListLine(store::Recordset& rs, const QString& line);

// The entry count as the screen shows it: right-aligned in four characters ("   0").
QString entryCountText(int count);

// Clear Entry Database: deletes every row of Entries, walking the "carnumb" index from the
// first; the permanent numbers are not touched. Returns how many went.
int ClearEntries(store::Recordset& rsEntries);

} // namespace registration
