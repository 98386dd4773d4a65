#pragma once

#include "store/db_error.h"
#include "store/run_time.h"
#include "store/schema.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace store {

class EventDatabase;
class TableData;
class Recordset;

// Whether two texts are one key to an index: letter case (A-Z only) and trailing blanks are
// ignored, leading blanks count.
bool sameKey(QStringView a, QStringView b);

// One column of the cursor's current (or pending) row. Reading gives the stored value;
// writing needs a pending row (Edit or AddNew) and converts the value to the column's type.
class Field
{
public:
    // Texts as stored; numbers in their shortest decimal form (0, 45.1, 999.999); NULL as "".
    QString text() const;
    // Numeric columns as fixed point; a text column gives the numeric value of its text.
    RunTime time() const;
    int toInt() const;   // numeric columns rounded halves to even; texts by numeric value
    bool toBool() const; // non-zero
    bool isNull() const;
    QVariant value() const; // QString, RunTime (as QVariant::fromValue), int, bool, or null

    // Throws DbError when there is no pending row or the value does not fit the column
    // (a text that is not a number for a numeric column, a number outside 16 bits).
    void set(const QString& text);
    void set(RunTime time);
    void set(int number);
    void set(bool flag);
    void setNull();
    Field& operator=(const QString& v)
    {
        set(v);
        return *this;
    }
    Field& operator=(const char* v)
    {
        set(QString::fromUtf8(v));
        return *this;
    }
    Field& operator=(RunTime v)
    {
        set(v);
        return *this;
    }
    Field& operator=(int v)
    {
        set(v);
        return *this;
    }
    Field& operator=(bool v)
    {
        set(v);
        return *this;
    }

private:
    friend class Recordset;
    Field(Recordset* rs, int column) : rs_(rs), column_(column) {}
    Recordset* rs_;
    int column_;
};

// A table cursor: one per table for the whole program. It carries its selected index, its
// current row and, between Edit/AddNew and Update, one pending row.
//
// Rows live in memory with every index kept sorted, so seeks and walks never ask SQLite; each
// Update and Delete is written through to the file and committed before it returns. When
// another connection has changed the file, the next positioning call (Index, Seek, MoveFirst,
// MoveLast) reloads the rows first.
//
// Text keys compare ignoring letter case (A-Z only) and trailing blanks; leading blanks count.
// Rows with equal keys keep the order in which they were added.
class Recordset
{
public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    const QString& tableName() const;

    // Selects the index by name (any letter case); throws DbError for an unknown index.
    void Index(const QString& name);
    QString Index() const;

    // comparison "=" or ">="; one key value for the first key column, or two for the first two.
    // Key values are texts; a numeric key column takes the numeric value of the text.
    void Seek(const QString& comparison, const QString& key1);
    void Seek(const QString& comparison, const QString& key1, const QString& key2);
    bool NoMatch() const;

    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    bool Bof() const;
    bool Eof() const;
    int RecordCount() const;
    // The place of the current row in the selected index, 0 for the first row; -1 when the
    // cursor is on no row. Found without a walk. Selecting another index keeps the current
    // row, so a row found through one index tells its place in another.
    int AbsolutePosition();
    // How many rows, from the current one on in the selected index, hold in `column` the text
    // `text`, one after the other (texts compared without the blanks at either end). The column
    // is a text key of the index, so the run is found from the positions of its keys without a
    // walk; only the rows of a key that stands for more than one text ("es" beside "ES") are
    // compared one by one. 0 when the cursor is on no row or that row holds another text; throws
    // DbError for a column that is no text key of the index. Leaves the cursor where it was.
    int RunLength(const char* column, QStringView text);

    void Edit(); // throws DbError without a current row
    void AddNew();
    void Update();       // writes the pending row and commits; throws DbError when refused
    void CancelUpdate(); // drops the pending row
    void Delete();       // deletes the current row; a following MoveNext reaches the next row

    // Throws DbError for an unknown column; reading throws DbError without a current row.
    Field Fields(const QString& column);
    // The same for a name given as a literal (ASCII), found without making a QString.
    Field Fields(const char* column);

private:
    friend class EventDatabase;
    friend class Field;
    struct Impl;
    explicit Recordset(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace store

Q_DECLARE_METATYPE(store::RunTime)
