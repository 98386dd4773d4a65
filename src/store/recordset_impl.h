#pragma once

// The in-memory table behind a cursor. Not part of the public store interface.
//
// Every row of the table is held in memory, and each index is a vector of row pointers kept
// sorted by its keys (then rowid, so equal keys keep the order in which rows were added).
// Seeks are binary searches, walks step through the vector, and the cursor remembers its
// position in the vector, checked against its row before use. Each Update and Delete is
// written to the file first and changes memory only once the file has taken it.

#include "store/connection.h"
#include "store/recordset.h"
#include "store/schema.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace store {

namespace detail {

// One column value in transit between a Field and a row.
struct Cell
{
    QString text;         // Text columns
    std::int64_t num = 0; // ticks (Time), value (Int16, Flag)
    bool null = true;
};

// Room in a row; the event tables need at most 15 numbers, 7 texts and 5 text keys.
constexpr int kMaxNums = 16;
constexpr int kMaxTexts = 8;
constexpr int kMaxKeys = 6;

// One row as a single block, so that a walk touches few cache lines: numbers and texts by
// their slot (Recordset::Impl::slotOf), a NULL bit per column, then the folded text keys that
// only sorting and seeking read.
struct Row
{
    std::int64_t rowid = 0;
    std::int64_t version = 0; // on a server: the row's version as read or written here
    size_t slot = 0;          // place in the owning vector
    std::uint32_t nulls = 0;  // bit per column
    std::array<std::int64_t, kMaxNums> nums{};
    std::array<QString, kMaxTexts> texts;
    std::array<std::string, kMaxKeys> keys;
};

// A text as an index compares it: trailing spaces dropped, a-z upper-cased, as UTF-8 bytes.
// The one key rule for rows loaded from the file, rows written here and seek keys alike.
std::string foldKey(QStringView text);

} // namespace detail

struct Recordset::Impl final : detail::CursorData
{
    Impl(detail::Connection& conn, const TableDef& def);
    ~Impl() override;

    using Row = detail::Row;
    using Cell = detail::Cell;

    struct Order
    {
        const IndexDef* def = nullptr; // nullptr: rowid order, used while no index is selected
        std::vector<int> cols;
        std::uint32_t colMask = 0;
        std::vector<Row*> rows;
    };

    enum class State { OnRow, Deleted, Bof, Eof };

    struct Pending
    {
        bool isNew = false;
        Row values; // the row as it will be written
        std::uint32_t dirty = 0;
    };

    struct SeekKey
    {
        std::string text;
        std::int64_t num = 0;
    };

    detail::Connection& conn;
    const TableDef& def;
    std::vector<int> slotOf;  // per column: slot in Row::nums or Row::texts
    std::vector<int> keySlot; // per column: slot in Row::keys, or -1
    int keyCount = 0;
    std::array<std::int8_t, 64> nameSlots{}; // column lookup by folded-name hash, -1 = empty

    std::vector<std::unique_ptr<Row>> owned;
    std::vector<Order> orders; // [0] rowid order, then the table's indexes in their order
    // Per text key (slot of Row::keys): the keys some row holds a text of that its key does not
    // show as it is ("es" or "ES " beside "ES"), with how many such rows. Rows of any other key
    // hold one text, so runs of a text are found from the positions of its key alone.
    std::array<std::unordered_map<std::string, int>, detail::kMaxKeys> unlikeTexts;
    size_t current = 0;

    State state = State::Eof;
    Row* row = nullptr;          // State::OnRow
    std::unique_ptr<Row> ghost;  // State::Deleted: the row as it was, to find its place
    size_t cachedPos = SIZE_MAX; // position of `row` in orders[current], when still right
    bool noMatch = false;
    std::optional<Pending> pending;
    std::int64_t seenVersion = -1;

    detail::Statement insertStmt;
    detail::Statement deleteStmt;
    std::unordered_map<std::uint32_t, detail::Statement> updateStmts;

    // Loading.
    void reload() override;
    const QString& table() const override { return def.name; }
    void loadInto(std::vector<std::unique_ptr<Row>>& out);
    void install(std::vector<std::unique_ptr<Row>> rows);
    void sortOrder(Order& o) const;
    void refresh(); // reloads when another connection has written
    void makeKeys(Row& r) const;
    void countUnlikeTexts(const Row& r, int delta); // r's texts into unlikeTexts, or out again

    // Order and position.
    bool less(const Row* a, const Row* b, const Order& o) const;
    int compareColumn(const Row* a, const Row* b, int col) const; // NULL first
    size_t runOfText(int col, QStringView text);                  // Recordset::RunLength
    int compareKey(const Row* r, int col, const SeekKey& k) const;
    size_t positionOf(const Row* r, const Order& o) const; // exact place of a row in o
    size_t insertionPoint(const Row* r, const Order& o) const;
    size_t currentPos();
    void positionAt(size_t p);
    void seek(const QString& comparison, const QString* keys, int count);
    void moveNext();
    void movePrevious();
    Row* findById(std::int64_t rowid) const;
    void setEdge(State s);
    void dropPending() { pending.reset(); }

    // Cells of a row.
    bool isText(int col) const
    {
        return def.columns[static_cast<size_t>(col)].type == ColumnType::Text;
    }
    static bool isNull(const Row& r, int col) { return (r.nulls >> col) & 1u; }
    std::int64_t num(const Row& r, int col) const
    {
        return r.nums[static_cast<size_t>(slotOf[static_cast<size_t>(col)])];
    }
    const QString& text(const Row& r, int col) const
    {
        return r.texts[static_cast<size_t>(slotOf[static_cast<size_t>(col)])];
    }
    void store(Row& r, int col, Cell c) const;
    // Texts as stored, numbers in their shortest decimal form, NULL as "" (Field::text).
    QString cellText(const Row& r, int col) const;
    void copyColumn(Row& to, const Row& from, int col) const;
    bool sameColumn(const Row& a, const Row& b, int col) const;
    void prefetch(size_t p) const; // warms the caches for a walk that reaches position p

    // Fields.
    template <typename Name> int column(const Name& name) const;
    std::function<QString(int)> rowText(const Row& r) const; // texts of a row, for messages
    Cell numberCell(int col, std::int64_t v, const QString& shown) const;
    Cell textCell(int col, const QString& text) const;
    // A value the column does not take, told in the operator's words.
    [[noreturn]] void refuse(int col, const QString& why) const;
    const Row& readRow() const; // the pending row, else the current row; throws without one
    void writeCell(int col, Cell cell);
    Impl& requirePending(int col); // throws DbError without Edit or AddNew
    [[noreturn]] void failNoRow() const;

    // Writes.
    void update();
    void finishUpdate(const Pending& p, bool changed); // memory after the row is written
    void addRow(Row values, std::int64_t rowid);       // a row added to the table
    void deleteCurrent();
    void finishDelete(); // the journal and memory once the table has let the row go

    // The same on a server (recordset_server.cpp): the statements of a change, whose failure
    // undoes the change and throws DbError.
    void loadFromServer(std::vector<std::unique_ptr<Row>>& out);
    std::int64_t insertOnServer(Row& r); // the new row's rowid; its version into r
    enum class ServerUpdate { Written, Gone, ChangedElsewhere };
    // Writes the row where the server still holds the version it was read with; the new
    // version into *version.
    ServerUpdate updateOnServer(const Row& r, std::uint32_t dirty, std::int64_t* version);
    void deleteOnServer(const Row& r);
    // Another workstation changed the row since it was read: nothing is written, the table is
    // read again and the change refused.
    [[noreturn]] void refuseChangedElsewhere();
    std::optional<QByteArray> serverText(const Row& r, int col) const; // NULL as none
    QString versionColumn() const;
    void bind(sqlite3_stmt* s, int index, int col, const Row& r) const;
    [[noreturn]] void writeFailed(int rc, sqlite3_stmt* s, const Row& r);
    // The journal row of a change: the row's key before it, the columns in `columns` as they
    // were in `before` and are in `after` (either may be absent: a row added or deleted).
    void journalChange(const Row* before, const Row* after, std::uint32_t columns,
                       const QString& action = QString());
    // One row per row of the table, with all its values, as the journal begins on a file
    // made before it.
    void journalEveryRow(const QString& action);
    // The change's commit or its journal row failed; `named` names the row in the message.
    [[noreturn]] void journalFailed(int rc, const Row& named);
    std::uint32_t allColumns() const
    {
        return def.columns.size() >= 32 ? ~0u : (1u << def.columns.size()) - 1;
    }
    QString columnName(int col) const { return def.columns[static_cast<size_t>(col)].name; }
};

} // namespace store
