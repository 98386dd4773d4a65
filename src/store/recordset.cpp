/*
 * Holds a whole table in memory and moves a cursor over it, while changes go through to an SQLite
 * file or a server. The rows are owned once and listed in several orders, one by rowid and one for
 * each index; seeks and moves are binary searches and steps in the selected order. Edit and AddNew
 * fill a pending copy, which Update writes to the store, journals in the same change and only then
 * brings into memory, so a refused write leaves the rows as they were. Positioning calls that
 * refresh first may replace all rows when others changed the table; the current row is then found
 * again by its rowid. Moves, seeks and index changes drop a pending copy.
 */
#include "store/recordset.h"

#include "store/journal.h"
#include "store/recordset_impl.h"
#include "store/refusals.h"
#include "store/schema_sql.h"
#include "store/server_link.h"
#include "store/text_rules.h"

#include <QJsonValue>
#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace store {

namespace detail {

// Makes the form in which text keys are compared: trailing spaces dropped, a-z raised to upper
// case, the rest as UTF-8. "es " and "ES" both give "ES". Letters beyond ASCII keep their case.
// Rows and seek keys must both pass through here, or a seek would miss.
std::string foldKey(QStringView text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            out += static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c);
            continue;
        }
        // A surrogate pair is one character; ++i steps over its second half.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = 0xFFFD; // as a decoded text never holds one
        // UTF-8, so that the byte order of keys is the order of their characters.
        if (c < 0x800) {
            // Two bytes: U+00E9 gives C3 here and A9 at the end of the loop.
            out += static_cast<char>(0xC0 | (c >> 6));
        } else {
            if (c < 0x10000) {
                out += static_cast<char>(0xE0 | (c >> 12));
            } else {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            }
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        // The last byte holds the low six bits, alike for the forms of two, three and four bytes.
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace detail

// Two texts are the same key here exactly when an index would treat them as equal.
bool sameKey(QStringView a, QStringView b)
{
    return detail::foldKey(a) == detail::foldKey(b);
}

namespace {

using Cell = detail::Cell;
using Row = detail::Row;

char16_t foldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// Column names are short and ASCII: length and three letters spread them over 64 slots.
// Works on QStringView and QLatin1String alike, so a name given as a literal is not copied.
template <typename Name> unsigned nameHash(const Name& n)
{
    // Without this test n[0] below would read past an empty name.
    if (n.isEmpty())
        return 0;
    const qsizetype last = n.size() - 1;
    // The letters are folded first, so the slot does not depend on case. For "pax": 3*131 + 80*31
    // + 88*7 + 65*3 = 3684, and 3684 & 63 = 36.
    unsigned h = unsigned(n.size()) * 131u + unsigned(foldAscii(n[0].unicode())) * 31u +
                 unsigned(foldAscii(n[last].unicode())) * 7u;
    if (n.size() > 2)
        h += unsigned(foldAscii(n[1].unicode())) * 3u;
    return h & 63u;
}

// Must ignore case just as nameHash does: names equal here have to start at the same slot, or
// column() would not find them.
template <typename Name> bool sameName(const Name& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (foldAscii(a[i].unicode()) != foldAscii(b[i].unicode()))
            return false;
    return true;
}

// Whether the folded key of a text, read back, is the text itself: no a-z, no trailing blank, no
// surrogate (one alone folds to U+FFFD). Two such texts of one key are the same text.
bool keyShowsText(QStringView text)
{
    if (!text.isEmpty() && text.back() == u' ')
        return false;
    for (const QChar c : text)
        if ((c >= u'a' && c <= u'z') || c.isSurrogate())
            return false;
    return true;
}

// Compared rather than subtracted, as a difference of two 64-bit numbers can overflow.
int sign(std::int64_t a, std::int64_t b)
{
    return (a > b) - (a < b);
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Recordset::Impl

Recordset::Impl::Impl(detail::Connection& c, const TableDef& d) : conn(c), def(d)
{
    // Text columns and number columns are counted apart, each into its own array of the row.
    // Columns of type Text, Time, Text get the slots 0, 0, 1.
    int nums = 0;
    int texts = 0;
    for (const ColumnDef& col : def.columns)
        slotOf.push_back(col.type == ColumnType::Text ? texts++ : nums++);
    // The 32 is the width of the bit masks for NULL, changed and key columns, which have one bit a
    // column.
    if (nums > detail::kMaxNums || texts > detail::kMaxTexts || def.columns.size() > 32)
        throw std::logic_error("store: a table has more columns than a row has room for");
    // -1 marks a column without a folded key: a number, or a text that no index uses.
    keySlot.assign(def.columns.size(), -1);
    nameSlots.fill(-1);
    for (size_t i = 0; i < def.columns.size(); ++i) {
        // A taken slot passes the name on to the next one, from 63 back to 0. With at most 32
        // names in 64 slots a free one is found, and the search in column() ends for the same
        // reason.
        unsigned h = nameHash(def.columns[i].name);
        while (nameSlots[h] >= 0)
            h = (h + 1) & 63u;
        nameSlots[h] = static_cast<std::int8_t>(i);
    }
    // orders[0] has no index and no key columns, so its rows sort by rowid alone. findById and the
    // blank index name rely on it being first.
    orders.emplace_back();
    for (const IndexDef& ix : def.indexes) {
        Order o;
        // Points into the index list of def, which therefore must not change while the cursor
        // lives.
        o.def = &ix;
        for (const QString& name : ix.columns) {
            const int col = def.columnIndex(name);
            o.cols.push_back(col);
            o.colMask |= 1u << col;
            // A text column used by several indexes gets one key slot, shared by them.
            if (def.columns[static_cast<size_t>(col)].type == ColumnType::Text &&
                keySlot[static_cast<size_t>(col)] < 0)
                keySlot[static_cast<size_t>(col)] = keyCount++;
        }
        orders.push_back(std::move(o));
    }
    if (keyCount > detail::kMaxKeys)
        throw std::logic_error("store: a table has more text keys than a row has room for");
    // The connection keeps a plain pointer to the cursor, so the destructor has to take it out
    // again.
    conn.cursors.push_back(this);
}

Recordset::Impl::~Impl()
{
    auto& list = conn.cursors;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// The folded keys are copies of the texts. They must be made anew after a text changes and before
// the row is placed in an order.
void Recordset::Impl::makeKeys(Row& r) const
{
    for (size_t col = 0; col < keySlot.size(); ++col)
        if (keySlot[col] >= 0)
            r.keys[static_cast<size_t>(keySlot[col])] =
                detail::foldKey(text(r, static_cast<int>(col)));
}

// Keeps, for each text key, the number of rows whose text is not simply the key, such as "es"
// under "ES". runOfText leaps over a key without such rows. To take a row out, call this with -1
// while its texts and keys are still those it was counted with.
void Recordset::Impl::countUnlikeTexts(const Row& r, int delta)
{
    for (size_t col = 0; col < keySlot.size(); ++col) {
        const int slot = keySlot[col];
        if (slot < 0 || isNull(r, static_cast<int>(col)) ||
            keyShowsText(text(r, static_cast<int>(col))))
            continue;
        auto& counts = unlikeTexts[static_cast<size_t>(slot)];
        const std::string& key = r.keys[static_cast<size_t>(slot)];
        // A count that reaches zero is removed, because runOfText asks only whether the key is
        // there.
        if ((counts[key] += delta) <= 0)
            counts.erase(key);
    }
}

// Builds the rows apart from those in use; install() puts them in place. A read that fails midway
// therefore leaves the cursor with its old rows.
void Recordset::Impl::loadInto(std::vector<std::unique_ptr<Row>>& out)
{
    if (conn.server()) {
        loadFromServer(out);
        return;
    }
    QStringList cols;
    for (const ColumnDef& c : def.columns)
        cols << quoted(c.name);
    // The rowid is result column 0, so table column col is read at col + 1. No order is asked for,
    // as install() sorts.
    detail::Statement st = conn.prepare(QStringLiteral("SELECT rowid, %1 FROM %2")
                                            .arg(cols.join(QLatin1String(", ")), quoted(def.name)));
    sqlite3_stmt* s = st.get();
    const int ncols = static_cast<int>(def.columns.size());
    for (;;) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            conn.fail(QStringLiteral("The event file \"%1\" could not be read").arg(conn.path()),
                      rc);
        auto r = std::make_unique<Row>();
        r->rowid = sqlite3_column_int64(s, 0);
        for (int col = 0; col < ncols; ++col) {
            const int i = col + 1;
            const size_t slot = static_cast<size_t>(slotOf[static_cast<size_t>(col)]);
            // The bit alone tells NULL from an empty text or a zero.
            if (sqlite3_column_type(s, i) == SQLITE_NULL) {
                r->nulls |= 1u << col;
                continue;
            }
            switch (def.columns[static_cast<size_t>(col)].type) {
            case ColumnType::Text: {
                // The text is fetched before its length: sqlite3_column_bytes then counts the
                // bytes of that same UTF-8 form.
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                const int n = sqlite3_column_bytes(s, i);
                // The key comes from the text as decoded, as every seek key does: bytes that
                // are not UTF-8 read as U+FFFD, and the row is found by the text it shows.
                r->texts[slot] = QString::fromUtf8(t, n);
                if (keySlot[static_cast<size_t>(col)] >= 0)
                    r->keys[static_cast<size_t>(keySlot[static_cast<size_t>(col)])] =
                        detail::foldKey(r->texts[slot]);
                break;
            }
            case ColumnType::Time:
                // Seconds in the store become whole ticks in memory, so that times compare
                // exactly.
                r->nums[slot] = RunTime::fromSeconds(sqlite3_column_double(s, i)).ticks();
                break;
            case ColumnType::Int16:
            case ColumnType::Flag:
                r->nums[slot] = sqlite3_column_int64(s, i);
                break;
            }
        }
        // The row remembers its index in the owning list, so install() and finishDelete() reach it
        // without a search.
        r->slot = out.size();
        out.push_back(std::move(r));
    }
}

void Recordset::Impl::sortOrder(Order& o) const
{
    // Sorting through the rows misses the cache at every comparison; sorting packed copies of
    // the keys is several times faster. A text key packs when its folded form fits 8 bytes and
    // holds no NUL byte (every car number and class does); otherwise the rows are compared.
    constexpr size_t words = 7; // flag and value for up to 3 key columns, then the rowid
    // Compared word by word from the front, so the first key column weighs most and the rowid
    // least.
    struct Packed
    {
        std::array<std::uint64_t, words> w;
        Row* row;
    };
    // Flipping the top bit turns signed order into unsigned order: -1 becomes 0x7FFF... and 0
    // becomes 0x8000..., which is larger.
    constexpr std::uint64_t bias = std::uint64_t(1) << 63;
    // Each key column takes two words and the rowid one, so three columns fill all seven. An index
    // with more is sorted through the rows.
    if (o.cols.size() * 2 + 1 > words) {
        std::sort(o.rows.begin(), o.rows.end(),
                  [this, &o](const Row* a, const Row* b) { return less(a, b, o); });
        return;
    }
    std::vector<Packed> packed;
    packed.reserve(o.rows.size());
    for (Row* r : o.rows) {
        // All words start at zero; the NULL case and the padding behind shorter indexes count on
        // it.
        Packed k{{}, r};
        size_t n = 0;
        for (const int col : o.cols) {
            if (isNull(*r, col)) {
                // Both words are skipped, so that the later columns stand at the same place in
                // every row.
                n += 2; // flag 0 sorts first
                continue;
            }
            k.w[n++] = 1;
            const int slot = keySlot[static_cast<size_t>(col)];
            if (slot < 0) {
                k.w[n++] = static_cast<std::uint64_t>(num(*r, col)) ^ bias;
                continue;
            }
            const std::string& key = r->keys[static_cast<size_t>(slot)];
            // One such key sends the whole order to the slower sort; o.rows has not been touched
            // yet. A NUL cannot be packed because it would look like padding: "A" and "A" with a
            // NUL behind it would give the same word.
            if (key.size() > 8 || key.find('\0') != std::string::npos) {
                std::sort(o.rows.begin(), o.rows.end(),
                          [this, &o](const Row* a, const Row* b) { return less(a, b, o); });
                return;
            }
            // The first character goes into the highest byte, so numbers compare as the strings
            // do: "AS" becomes 0x4153000000000000.
            std::uint64_t v = 0;
            for (size_t i = 0; i < 8; ++i)
                v = (v << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
            k.w[n++] = v;
        }
        // Rows with equal keys go by rowid, just as less() decides. Both ways of sorting must
        // agree, since later searches use less().
        k.w[n] = static_cast<std::uint64_t>(r->rowid) ^ bias;
        packed.push_back(k);
    }
    std::sort(packed.begin(), packed.end(),
              [](const Packed& a, const Packed& b) { return a.w < b.w; });
    for (size_t i = 0; i < packed.size(); ++i)
        o.rows[i] = packed[i].row;
}

// Replaces all rows at once. The new orders are completed first, so the old rows stay in use until
// both lists can be exchanged. The rows must come with their folded keys made, as sorting and
// counting read them.
void Recordset::Impl::install(std::vector<std::unique_ptr<Row>> rows)
{
    std::vector<Order> fresh;
    fresh.reserve(orders.size());
    for (const Order& old : orders) {
        Order o;
        o.def = old.def;
        o.cols = old.cols;
        o.colMask = old.colMask;
        o.rows.reserve(rows.size());
        for (const auto& r : rows)
            o.rows.push_back(r.get());
        sortOrder(o);
        fresh.push_back(std::move(o));
    }
    // The current row keeps its place by rowid; one that is gone counts as deleted.
    std::unique_ptr<Row> oldCurrent;
    // The current row is taken out before the assignment below frees the old rows; its rowid is
    // still needed, and perhaps its keys.
    if (state == State::OnRow && row)
        oldCurrent = std::move(owned[row->slot]);
    owned = std::move(rows);
    orders = std::move(fresh);
    for (auto& counts : unlikeTexts)
        counts.clear();
    for (const auto& r : owned)
        countUnlikeTexts(*r, 1);
    // A position in the old order says nothing about the new one.
    cachedPos = SIZE_MAX;
    if (state == State::OnRow) {
        // row pointed into the old rows and has to be set anew, even when the same record is still
        // there.
        row = oldCurrent ? findById(oldCurrent->rowid) : nullptr;
        if (!row) {
            state = State::Deleted;
            // The kept copy lets the next move go on from the place where the row would stand.
            ghost = std::move(oldCurrent);
        }
    }
}

void Recordset::Impl::reload()
{
    // Read before the rows: a change made during the load then shows as a newer version and causes
    // another reload. Read afterwards, it would be missed.
    const std::int64_t version = conn.dataVersion();
    std::vector<std::unique_ptr<Row>> rows;
    loadInto(rows);
    install(std::move(rows));
    seenVersion = version;
    stale = false;
}

// May replace every row, so pointers to rows and positions taken before the call no longer hold.
// For a file the version tells whether a reload is due; for a server the stale mark does.
void Recordset::Impl::refresh()
{
    if (!conn.server()) {
        if (stale || conn.dataVersion() != seenVersion)
            reload();
        return;
    }
    conn.dataVersion(); // marks the cursors of the tables others changed
    if (!stale)
        return;
    try {
        // A failed reload leaves stale set, as reload() clears it last, so the next refresh tries
        // again.
        reload();
    } catch (const DbError&) {
        // While the server is away the cursor goes on with the rows it holds.
        if (conn.server()->connected())
            throw;
    }
}

Recordset::Impl::Row* Recordset::Impl::findById(std::int64_t rowid) const
{
    // Uses orders[0] whatever index is selected, as that is the one sorted by rowid. Gives null
    // for a rowid that is not there.
    const auto& rows = orders[0].rows;
    const auto it = std::lower_bound(rows.begin(), rows.end(), rowid,
                                     [](const Row* r, std::int64_t id) { return r->rowid < id; });
    return it != rows.end() && (*it)->rowid == rowid ? *it : nullptr;
}

int Recordset::Impl::compareColumn(const Row* a, const Row* b, int col) const
{
    const bool na = isNull(*a, col);
    const bool nb = isNull(*b, col);
    // With a NULL and b not this is 0 - 1 = -1; with both NULL it is 0, so they count as equal
    // keys.
    if (na || nb)
        return int(!na) - int(!nb); // NULL sorts first
    if (const int slot = keySlot[static_cast<size_t>(col)]; slot >= 0) {
        // std::string compares its bytes as unsigned, which agrees with the packed words in
        // sortOrder.
        const int c =
            a->keys[static_cast<size_t>(slot)].compare(b->keys[static_cast<size_t>(slot)]);
        return (c > 0) - (c < 0);
    }
    return sign(num(*a, col), num(*b, col));
}

bool Recordset::Impl::less(const Row* a, const Row* b, const Order& o) const
{
    for (const int col : o.cols)
        if (const int c = compareColumn(a, b, col); c != 0)
            return c < 0;
    // The rowid settles ties, so no two different rows are equal and a binary search finds exactly
    // the row it is given.
    return a->rowid < b->rowid;
}

// A row with NULL in the column lies before every key. An "=" seek therefore does not find it, not
// even with an empty text as the key.
int Recordset::Impl::compareKey(const Row* r, int col, const SeekKey& k) const
{
    if (isNull(*r, col))
        return -1;
    const int slot = keySlot[static_cast<size_t>(col)];
    if (slot >= 0) {
        const int v = r->keys[static_cast<size_t>(slot)].compare(k.text);
        return (v > 0) - (v < 0);
    }
    return sign(num(*r, col), k.num);
}

size_t Recordset::Impl::insertionPoint(const Row* r, const Order& o) const
{
    return static_cast<size_t>(
        std::lower_bound(o.rows.begin(), o.rows.end(), r,
                         [this, &o](const Row* a, const Row* b) { return less(a, b, o); }) -
        o.rows.begin());
}

// Holds only while the row's keys are those it was sorted by; ask before changing them.
size_t Recordset::Impl::positionOf(const Row* r, const Order& o) const
{
    return insertionPoint(r, o); // the row is in o, so its insertion point is its place
}

size_t Recordset::Impl::currentPos()
{
    const auto& rows = orders[current].rows;
    // The remembered position is only a hint. It is used when the current row really stands there
    // and searched again otherwise; SIZE_MAX fails the first test and so forces the search.
    if (cachedPos >= rows.size() || rows[cachedPos] != row)
        cachedPos = positionOf(row, orders[current]);
    return cachedPos;
}

// p must be below the number of rows. A kept deleted row is let go here, as the cursor has a real
// place again.
void Recordset::Impl::positionAt(size_t p)
{
    state = State::OnRow;
    row = orders[current].rows[p];
    cachedPos = p;
    ghost.reset();
    prefetch(p);
}

// Counts the rows from the current one on, itself included, whose text in the column is exactly
// the wanted one, trailing blanks aside. It leaps from key to key by binary search and looks at
// single rows only where one key covers different texts. The result is 0 without a current row or
// when that row already differs.
size_t Recordset::Impl::runOfText(int col, QStringView wanted)
{
    if (state != State::OnRow)
        return 0;
    const Order& o = orders[current];
    const auto keyAt = std::find(o.cols.begin(), o.cols.end(), col);
    const int slot = keySlot[static_cast<size_t>(col)];
    if (keyAt == o.cols.end() || slot < 0)
        throw DbError(QStringLiteral("%1 is no text key of the index %2 of %3.")
                          .arg(columnName(col), o.def ? o.def->name : QString(), def.name));
    const auto leading = o.cols.begin();
    const auto through = keyAt + 1; // the key columns up to this one
    const auto& rows = o.rows;
    const auto& unlike = unlikeTexts[static_cast<size_t>(slot)];
    const size_t start = currentPos();
    size_t p = start;
    // Each round handles one group of equal keys. With AS, AS, ES and "AS" wanted from the first
    // row, the group ends at 2, ES stops the loop and the result is 2.
    while (p < rows.size()) {
        const Row* first = rows[p];
        if (trimmedBlanks(text(*first, col)) != wanted)
            break;
        // The rows that share this one's keys up to the column lie together from here on.
        const auto samePrefix = [&](const Row* r) {
            return std::all_of(leading, through,
                               [&](int c) { return compareColumn(r, first, c) == 0; });
        };
        // The search may start at p because the order is sorted: rows with the same leading keys
        // come first, then the others.
        const size_t end =
            static_cast<size_t>(std::partition_point(rows.begin() + static_cast<std::ptrdiff_t>(p),
                                                     rows.end(), samePrefix) -
                                rows.begin());
        // No row of this key was counted as unlike, so each text is the key itself, and the first
        // row has already matched. NULL rows all read as the same empty text.
        if (isNull(*first, col) || !unlike.contains(first->keys[static_cast<size_t>(slot)])) {
            p = end; // every row of the key holds the same text
            continue;
        }
        // "ES" beside "es": each row of the key tells.
        while (p < end && trimmedBlanks(text(*rows[p], col)) == wanted)
            ++p;
        // Stopped inside the group, so the run ends here. Otherwise the next group may go on with
        // the same text, as when only a later part of the prefix differs.
        if (p < end)
            break;
    }
    return p - start;
}

void Recordset::Impl::prefetch(size_t p) const
{
    // Walks are memory-bound (each row is its own block): while the caller reads row p, bring
    // in the row a few places on. Measured best at four rows ahead.
    constexpr size_t ahead = 4;
    const auto& rows = orders[current].rows;
    // Near the end there is no row to bring in. Prefetching affects speed alone, never a result.
    if (p + ahead < rows.size()) {
        const char* base = reinterpret_cast<const char*>(rows[p + ahead]);
        // Steps of 64 bytes, one cache line each, up to the folded keys, which reading a field
        // does not need.
        for (size_t off = 0; off < offsetof(Row, keys); off += 64)
            __builtin_prefetch(base + off);
    }
}

// Also frees the kept deleted row, so finishDelete has to set ghost after this call.
void Recordset::Impl::setEdge(State s)
{
    state = s;
    row = nullptr;
    cachedPos = SIZE_MAX;
    ghost.reset();
}

void Recordset::Impl::seek(const QString& comparison, const QString* keys, int count)
{
    // Comes before the order is looked at, since a reload replaces the orders.
    refresh();
    dropPending();
    const Order& o = orders[current];
    if (!o.def)
        throw DbError(
            QStringLiteral("Seek on %1 needs an index, and none is selected.").arg(def.name));
    const QString cmp = trimBlanks(comparison);
    const bool ge = cmp == QLatin1String(">=");
    if (!ge && cmp != QLatin1String("="))
        throw DbError(QStringLiteral("Seek on %1: the comparison \"%2\" is not supported.")
                          .arg(def.name, comparison));
    if (count > static_cast<int>(o.cols.size()))
        throw DbError(QStringLiteral("Seek on %1: the index %2 has only %3 key columns.")
                          .arg(def.name, o.def->name)
                          .arg(o.cols.size()));
    // Seek passes one or two keys, so three places are enough.
    SeekKey k[3];
    for (int i = 0; i < count; ++i) {
        const int col = o.cols[static_cast<size_t>(i)];
        switch (def.columns[static_cast<size_t>(col)].type) {
        case ColumnType::Text:
            // Folded like the keys of the rows, so case and trailing blanks in the caller's text
            // do not matter.
            k[i].text = detail::foldKey(keys[i]);
            break;
        case ColumnType::Time:
            k[i].num = RunTime::fromText(keys[i]).ticks();
            break;
        case ColumnType::Int16:
        case ColumnType::Flag:
            k[i].num = roundHalfEven(numericValue(keys[i]));
            break;
        }
    }
    // Compares only as many key columns as were given. One key on an index of two columns matches
    // every row of that first key, and the seek lands on the first of them.
    const auto prefix = [&](const Row* r) {
        for (int i = 0; i < count; ++i)
            if (const int c = compareKey(r, o.cols[static_cast<size_t>(i)], k[i]))
                return c;
        return 0;
    };
    // Finds the first row that is not below the keys. ">=" takes it as it is, "=" only when it
    // matches.
    const auto it = std::partition_point(o.rows.begin(), o.rows.end(),
                                         [&](const Row* r) { return prefix(r) < 0; });
    if (it != o.rows.end() && (ge || prefix(*it) == 0)) {
        noMatch = false;
        positionAt(static_cast<size_t>(it - o.rows.begin()));
    } else {
        noMatch = true;
        // A failed seek gives up the old row; reading a field then needs a new positioning call.
        setEdge(State::Eof);
    }
}

// Does not refresh, so a walk goes on over the rows it began with.
void Recordset::Impl::moveNext()
{
    dropPending();
    const auto& rows = orders[current].rows;
    switch (state) {
    case State::OnRow: {
        const size_t p = currentPos() + 1;
        if (p < rows.size())
            positionAt(p);
        else
            setEdge(State::Eof);
        break;
    }
    case State::Deleted: {
        // The deleted row is out of the order, so the place where it would stand now holds its
        // successor; adding one would skip a row.
        const size_t p = insertionPoint(ghost.get(), orders[current]);
        if (p < rows.size())
            positionAt(p);
        else
            setEdge(State::Eof);
        break;
    }
    case State::Bof:
        if (!rows.empty())
            positionAt(0);
        else
            setEdge(State::Eof);
        break;
    case State::Eof:
        break;
    }
}

void Recordset::Impl::movePrevious()
{
    dropPending();
    const auto& rows = orders[current].rows;
    // p becomes the place just behind the wanted row, so that one step back serves all three
    // states.
    size_t p = 0;
    switch (state) {
    case State::OnRow:
        p = currentPos();
        break;
    case State::Deleted:
        // The successor of the deleted row stands here, its predecessor one place before.
        p = insertionPoint(ghost.get(), orders[current]);
        break;
    case State::Eof:
        // From behind the last row the step leads to the last row.
        p = rows.size();
        break;
    case State::Bof:
        return;
    }
    if (p > 0)
        positionAt(p - 1);
    else
        setEdge(State::Bof);
}

template <typename Name> int Recordset::Impl::column(const Name& name) const
{
    // Follows the same slots as the constructor did when placing the names. A free slot means that
    // the name is not in the table.
    unsigned h = nameHash(name);
    for (;;) {
        const int col = nameSlots[h];
        if (col < 0)
            return -1;
        if (sameName(name, def.columns[static_cast<size_t>(col)].name))
            return col;
        h = (h + 1) & 63u;
    }
}

void Recordset::Impl::failNoRow() const
{
    throw DbError(QStringLiteral("There is no current row in %1.").arg(def.name));
}

const Row& Recordset::Impl::readRow() const
{
    // The pending copy comes first, so a caller reads back what it has just set, and after AddNew
    // can read without a current row.
    if (pending)
        return pending->values;
    if (state != State::OnRow)
        failNoRow();
    return *row;
}

// A NULL also clears the value beneath it, so code that reads the slot without asking for NULL
// gets an empty text or 0.
void Recordset::Impl::store(Row& r, int col, Cell c) const
{
    const size_t slot = static_cast<size_t>(slotOf[static_cast<size_t>(col)]);
    if (c.null)
        r.nulls |= 1u << col;
    else
        r.nulls &= ~(1u << col);
    if (isText(col))
        r.texts[slot] = c.null ? QString() : std::move(c.text);
    else
        r.nums[slot] = c.null ? 0 : c.num;
}

QString Recordset::Impl::cellText(const Row& r, int col) const
{
    // NULL and an empty text look alike in the result; a caller that must tell them apart asks
    // isNull, as journalChange does.
    if (isNull(r, col))
        return QString();
    switch (def.columns[static_cast<size_t>(col)].type) {
    case ColumnType::Text:
        return text(r, col);
    case ColumnType::Time:
        return RunTime::fromTicks(num(r, col)).shortest();
    case ColumnType::Int16:
    case ColumnType::Flag:
        break;
    }
    return QString::number(num(r, col));
}

void Recordset::Impl::copyColumn(Row& to, const Row& from, int col) const
{
    const size_t slot = static_cast<size_t>(slotOf[static_cast<size_t>(col)]);
    // Takes over just the bit of this column and leaves the other NULL bits of the target alone.
    to.nulls = (to.nulls & ~(1u << col)) | (from.nulls & (1u << col));
    if (isText(col))
        to.texts[slot] = from.texts[slot];
    else
        to.nums[slot] = from.nums[slot];
}

bool Recordset::Impl::sameColumn(const Row& a, const Row& b, int col) const
{
    const std::uint32_t bit = 1u << col;
    // NULL and an empty text differ here, so changing one into the other is written.
    if ((a.nulls & bit) != (b.nulls & bit))
        return false;
    if (a.nulls & bit)
        return true;
    const size_t slot = static_cast<size_t>(slotOf[static_cast<size_t>(col)]);
    return isText(col) ? a.texts[slot] == b.texts[slot] : a.nums[slot] == b.nums[slot];
}

void Recordset::Impl::writeCell(int col, Cell cell)
{
    store(pending->values, col, std::move(cell));
    // The bit tells update() which columns to write. It needs a pending row from Edit or AddNew.
    pending->dirty |= 1u << col;
}

void Recordset::Impl::bind(sqlite3_stmt* s, int index, int col, const Row& r) const
{
    if (isNull(r, col)) {
        sqlite3_bind_null(s, index);
        return;
    }
    switch (def.columns[static_cast<size_t>(col)].type) {
    case ColumnType::Text: {
        const QByteArray utf8 = text(r, col).toUtf8();
        // SQLite would bind a null pointer as NULL; "" keeps an empty text a text.
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as utf8 ends with this case.
        sqlite3_bind_text(s, index, utf8.constData() ? utf8.constData() : "",
                          static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case ColumnType::Time:
        // The nearest double of the decimal: the sqlite3 tool shows 45.123.
        sqlite3_bind_double(s, index, static_cast<double>(num(r, col)) / RunTime::kScale);
        break;
    case ColumnType::Int16:
    case ColumnType::Flag:
        sqlite3_bind_int64(s, index, num(r, col));
        break;
    }
}

// Undoes the change and throws on every path, so callers need no code for what follows a failed
// write. Without a statement there is no message of SQLite to translate.
void Recordset::Impl::writeFailed(int rc, sqlite3_stmt* s, const Row& r)
{
    // A rule of the file (its types, CHECKs, keys) is told in the operator's words.
    const QString words =
        s ? refusedByFile(def, QString::fromUtf8(sqlite3_errmsg(conn.db())), rowText(r))
          : QString();
    // This and the message above are fetched before the reset and the undo, which run further
    // calls on the connection and could replace the error.
    QString reason = conn.reason(rc);
    if (s)
        sqlite3_reset(s);
    conn.undoChange();
    // SQLite undid the whole batch (disk full, I/O error), or the server with the connection
    // the batch was open on: memory follows the store.
    if (conn.dropLostBatch()) {
        reason += QStringLiteral("; the writes of this batch were undone");
        if (!words.isEmpty())
            throw DbError(words + QStringLiteral(" The writes of this batch were undone."));
    }
    if (!words.isEmpty())
        throw DbError(words);
    throw DbError(QStringLiteral("The %1 \"%2\" did not take the change to %3: %4.")
                      .arg(conn.noun(), conn.path(), def.name, reason));
}

// Writes one journal entry within the open change. No before means a new row, no after a deleted
// one; with both, columns limits the values to those that changed. Call it before memory is
// updated, or before would already show the new values.
void Recordset::Impl::journalChange(const Row* before, const Row* after, std::uint32_t columns,
                                    const QString& action)
{
    JournalEntry e;
    e.action = action.isEmpty() ? JournalAction::current() : action;
    e.table = def.name;
    // Named by its old key when there is one, so a renamed row is found under the name it had.
    const Row& keyRow = before ? *before : *after;
    QStringList key;
    for (const QString& name : def.naming)
        key << cellText(keyRow, def.columnIndex(name));
    // Two naming columns are taken as car number and class, in that order; a single one is taken
    // as the class.
    if (key.size() >= 2) {
        e.carNumb = key[0];
        e.cls = key[1];
    } else if (key.size() == 1) {
        e.cls = key[0];
    }
    const auto values = [&](const Row& r) {
        QJsonObject o;
        for (int col = 0; col < int(def.columns.size()); ++col)
            if (columns & (1u << col))
                o.insert(columnName(col), isNull(r, col) ? QJsonValue(QJsonValue::Null)
                                                         : QJsonValue(cellText(r, col)));
        return o;
    };
    if (before)
        e.before = values(*before);
    if (after)
        e.after = values(*after);
    if (const int rc = conn.insertJournal(e); rc != SQLITE_OK)
        journalFailed(rc, keyRow);
    // Reached only when the entry was taken, as journalFailed throws.
    JournalAction::markWritten();
}

void Recordset::Impl::journalEveryRow(const QString& action)
{
    // Goes by rowid and records each row as if newly added. It uses the rows in memory, so these
    // must be loaded.
    for (const Row* r : orders[0].rows)
        journalChange(nullptr, r, allColumns(), action);
}

// Serves a refused journal entry as well as a failed commit, and throws either way.
void Recordset::Impl::journalFailed(int rc, const Row& named)
{
    const QString reason = conn.reason(rc);
    // The server may hold the change: saying it was not stored would make the crew enter it
    // again, and a car entered twice.
    if (rc == detail::kCommitUnknown)
        throw OutcomeUnknownError(
            outcomeUnknown(conn.path(), def, rowText(named), conn.server()->lostReason()));
    // Takes back the row change along with its entry, so neither is stored without the other.
    conn.undoChange();
    QString lost;
    if (conn.dropLostBatch())
        lost = QStringLiteral("; the writes of this batch were undone");
    throw DbError(QStringLiteral("The %1 \"%2\" did not take the change to %3: %4%5.")
                      .arg(conn.noun(), conn.path(), def.name, reason, lost));
}

// Takes one of three ways: insert on the server, insert into the file, or update a row. Each opens
// a change, writes the row, journals it and ends the change; memory comes last, so an exception
// before that leaves the rows unchanged.
void Recordset::Impl::update()
{
    if (!pending)
        throw DbError(QStringLiteral("Update on %1 without Edit or AddNew.").arg(def.name));
    // The pending row is used up whatever happens: a refused write is not retried later.
    Pending p = std::move(*pending);
    pending.reset();
    const int ncols = static_cast<int>(def.columns.size());

    if (p.isNew && conn.server()) {
        conn.beginChange();
        const std::int64_t rowid = insertOnServer(p.values); // and its version
        journalChange(nullptr, &p.values, allColumns());
        if (const int rc = conn.endChange(); rc != SQLITE_OK)
            journalFailed(rc, p.values);
        // The new row is sorted in, but the cursor stays where it was.
        addRow(std::move(p.values), rowid);
        return;
    }
    if (p.isNew) {
        // Prepared at the first insert and used again for later ones; every column is named, also
        // those left at their default.
        if (!insertStmt) {
            QStringList cols, marks;
            for (const ColumnDef& c : def.columns) {
                cols << quoted(c.name);
                marks << QStringLiteral("?");
            }
            insertStmt = conn.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(quoted(def.name), cols.join(QLatin1String(", ")),
                                               marks.join(QLatin1String(", "))));
        }
        sqlite3_stmt* s = insertStmt.get();
        conn.beginChange();
        std::int64_t rowid = 0;
        {
            detail::StatementUse use(s);
            for (int col = 0; col < ncols; ++col)
                bind(s, col + 1, col, p.values);
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE)
                writeFailed(rc, s, p.values);
            // Has to be read before the journal entry is written: that insert would put its own
            // rowid in place of this one.
            rowid = sqlite3_last_insert_rowid(conn.db());
        }
        journalChange(nullptr, &p.values, allColumns());
        if (const int rc = conn.endChange(); rc != SQLITE_OK)
            journalFailed(rc, p.values);
        addRow(std::move(p.values), rowid);
        return;
    }

    // A column set to the value it already holds is not written: a save that changes nothing
    // (the timing screen saves a car once at Accept and again as it rolls on) costs no write.
    if (const Row* current = findById(p.values.rowid)) {
        // Compares with the row as memory holds it now, not with the copy made at Edit.
        for (int col = 0; col < ncols; ++col)
            if ((p.dirty & (1u << col)) && sameColumn(*current, p.values, col))
                p.dirty &= ~(1u << col);
    }
    // Returns before a change is opened, so there is no journal entry either.
    if (p.dirty == 0)
        return;
    if (conn.server()) {
        conn.beginChange();
        std::int64_t version = 0;
        const ServerUpdate written = updateOnServer(p.values, p.dirty, &version);
        // Another program's change to the row is not overwritten.
        if (written == ServerUpdate::ChangedElsewhere)
            refuseChangedElsewhere();
        finishUpdate(p, written == ServerUpdate::Written);
        // Kept for the next change to this row. The row is surely there, as finishUpdate throws
        // when it is not.
        findById(p.values.rowid)->version = version;
        return;
    }
    // One statement for each set of changed columns, found by its bit mask, so repeated saves of
    // the same columns prepare nothing.
    auto found = updateStmts.find(p.dirty);
    if (found == updateStmts.end()) {
        // Only the columns set since Edit are written, so a column another program changed
        // meanwhile keeps its value.
        QStringList sets;
        for (int col = 0; col < ncols; ++col)
            if (p.dirty & (1u << col))
                sets << quoted(columnName(col)) + QStringLiteral(" = ?");
        found =
            updateStmts
                .emplace(p.dirty,
                         conn.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                          .arg(quoted(def.name), sets.join(QLatin1String(", ")))))
                .first;
    }
    sqlite3_stmt* s = found->second.get();
    conn.beginChange();
    {
        detail::StatementUse use(s);
        // The values are bound in column order, the order in which SET lists them, and the rowid
        // takes the last place.
        int index = 1;
        for (int col = 0; col < ncols; ++col)
            if (p.dirty & (1u << col))
                bind(s, index++, col, p.values);
        sqlite3_bind_int64(s, index, p.values.rowid);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            writeFailed(rc, s, p.values);
    }
    // The number of changed rows is asked before the journal insert, which would replace it.
    finishUpdate(p, sqlite3_changes(conn.db()) != 0);
}

// Completes an update for the file and the server alike: journal, commit, then memory. changed is
// false when no row of that rowid was written.
void Recordset::Impl::finishUpdate(const Pending& p, bool changed)
{
    const int ncols = static_cast<int>(def.columns.size());
    Row* r = findById(p.values.rowid);
    if (!changed || !r) {
        // The change is open but holds nothing of use. The stale mark makes the next refresh drop
        // the row from memory as well.
        conn.undoChange();
        stale = true;
        throw DbError(QStringLiteral("The %1 \"%2\" did not take the change to %3: the row was "
                                     "deleted by another program.")
                          .arg(conn.noun(), conn.path(), def.name));
    }
    // r still has the old values at this point and p.values the new ones.
    journalChange(r, &p.values, p.dirty);
    if (const int rc = conn.endChange(); rc != SQLITE_OK)
        journalFailed(rc, *r);
    // Re-sort the row at once in every order whose keys it changed: it moves past the rows
    // between its old place and its new one only, not the whole order.
    std::vector<std::pair<Order*, size_t>> moved;
    // The old places are looked up before the values are copied; afterwards the search would go by
    // the new keys and miss the row.
    for (Order& o : orders)
        if (o.colMask & p.dirty)
            moved.emplace_back(&o, positionOf(r, o));
    // Taken out under the old key here and counted again under the new one below, once makeKeys
    // has run.
    countUnlikeTexts(*r, -1);
    for (int col = 0; col < ncols; ++col)
        if (p.dirty & (1u << col))
            copyColumn(*r, p.values, col);
    makeKeys(*r);
    countUnlikeTexts(*r, 1);
    for (const auto& [order, was] : moved) {
        const Order& o = *order; // a name of its own: a lambda cannot capture a binding (clang)
        auto& rows = order->rows;
        const auto at = rows.begin() + static_cast<std::ptrdiff_t>(was);
        const auto byKeys = [this, &o](const Row* a, const Row* b) { return less(a, b, o); };
        // The rows before and behind the old place are each still sorted, so each part can be
        // searched alone. A row at 5 that belongs at 2 goes there while 2 to 4 move up by one. If
        // nothing before it is larger, the place is sought behind it.
        const auto before = std::lower_bound(rows.begin(), at, r, byKeys);
        if (before != at)
            std::rotate(before, at, at + 1);
        else
            std::rotate(at, at + 1, std::lower_bound(at + 1, rows.end(), r, byKeys));
    }
    // The current row may have moved, or others may have moved past it.
    cachedPos = SIZE_MAX;
}

// Takes a row already stored into memory. Its keys are made first, because finding its place in
// the indexes reads them.
void Recordset::Impl::addRow(Row values, std::int64_t rowid)
{
    auto r = std::make_unique<Row>(std::move(values));
    r->rowid = rowid;
    makeKeys(*r);
    countUnlikeTexts(*r, 1);
    Row* raw = r.get();
    raw->slot = owned.size();
    owned.push_back(std::move(r));
    // Every order gets the row, not only the selected one. The insert moves pointers; the rows
    // themselves stay where they are.
    for (Order& o : orders)
        o.rows.insert(o.rows.begin() + static_cast<std::ptrdiff_t>(insertionPoint(raw, o)), raw);
    cachedPos = SIZE_MAX;
}

void Recordset::Impl::deleteCurrent()
{
    // An open edit of the row is given up.
    dropPending();
    if (state != State::OnRow)
        failNoRow();
    if (conn.server()) {
        conn.beginChange();
        deleteOnServer(*row);
        finishDelete();
        return;
    }
    if (!deleteStmt)
        deleteStmt =
            conn.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(def.name)));
    sqlite3_stmt* s = deleteStmt.get();
    conn.beginChange();
    {
        detail::StatementUse use(s);
        sqlite3_bind_int64(s, 1, row->rowid);
        const int rc = sqlite3_step(s);
        // Deleting a rowid that is no longer there is no error to SQLite and goes on to
        // finishDelete.
        if (rc != SQLITE_DONE)
            writeFailed(rc, s, *row);
    }
    finishDelete();
}

void Recordset::Impl::finishDelete()
{
    // Journaled also when another program deleted the row first: the program's view of the
    // row ends here.
    journalChange(row, nullptr, allColumns());
    if (const int rc = conn.endChange(); rc != SQLITE_OK)
        journalFailed(rc, *row);
    // Gone from the file (also when another program deleted it first): gone from memory.
    Row* r = row;
    // Done while the row and its keys are whole. The row must also leave every order before it can
    // be freed, as searches read the rows they pass.
    countUnlikeTexts(*r, -1);
    for (Order& o : orders)
        o.rows.erase(o.rows.begin() + static_cast<std::ptrdiff_t>(positionOf(r, o)));
    const size_t slot = r->slot;
    std::unique_ptr<Row> gone = std::move(owned[slot]);
    // The last row fills the gap, which keeps the list dense without moving the others, and its
    // slot is corrected. The order of owned means nothing; the orders hold the sequences.
    if (slot + 1 != owned.size()) {
        owned[slot] = std::move(owned.back());
        owned[slot]->slot = slot;
    }
    owned.pop_back();
    setEdge(State::Deleted);
    // The row lives on outside the table, so MoveNext and MovePrevious can find its neighbours by
    // its keys.
    ghost = std::move(gone);
}

// ---------------------------------------------------------------------------------------------
// Recordset

Recordset::Recordset(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Recordset::~Recordset() = default;

const QString& Recordset::tableName() const
{
    return d->def.name;
}

// Selects the order for seeks and moves; a blank name selects the order by rowid. The current row
// stays current and only its position is worked out anew. An unknown name throws and leaves the
// selection as it was, though a pending copy is already dropped.
void Recordset::Index(const QString& name)
{
    d->refresh();
    d->dropPending();
    size_t found = SIZE_MAX;
    if (trimBlanks(name).isEmpty())
        found = 0;
    for (size_t i = 1; i < d->orders.size() && found == SIZE_MAX; ++i)
        if (name.compare(d->orders[i].def->name, Qt::CaseInsensitive) == 0)
            found = i;
    if (found == SIZE_MAX)
        throw DbError(QStringLiteral("%1 has no index \"%2\".").arg(d->def.name, name));
    if (found != d->current) {
        d->current = found;
        d->cachedPos = SIZE_MAX;
    }
}

// An empty text stands for the order by rowid.
QString Recordset::Index() const
{
    const IndexDef* ix = d->orders[d->current].def;
    return ix ? ix->name : QString();
}

void Recordset::Seek(const QString& comparison, const QString& key1)
{
    d->seek(comparison, &key1, 1);
}

void Recordset::Seek(const QString& comparison, const QString& key1, const QString& key2)
{
    const QString keys[2] = {key1, key2};
    d->seek(comparison, keys, 2);
}

bool Recordset::NoMatch() const
{
    return d->noMatch;
}

void Recordset::MoveFirst()
{
    d->refresh();
    d->dropPending();
    // An empty table leaves the cursor at Eof.
    if (d->orders[d->current].rows.empty())
        d->setEdge(Impl::State::Eof);
    else
        d->positionAt(0);
}

void Recordset::MoveLast()
{
    d->refresh();
    d->dropPending();
    const size_t n = d->orders[d->current].rows.size();
    if (n == 0)
        d->setEdge(Impl::State::Eof);
    else
        d->positionAt(n - 1);
}

void Recordset::MoveNext()
{
    d->moveNext();
}
void Recordset::MovePrevious()
{
    d->movePrevious();
}

bool Recordset::Bof() const
{
    // With no rows both Bof and Eof are true, whatever the state, so a loop that tests either one
    // does not start.
    return d->state == Impl::State::Bof || d->owned.empty();
}
bool Recordset::Eof() const
{
    return d->state == Impl::State::Eof || d->owned.empty();
}

// Counts from 0 in the selected order, so the same row has another position under another index.
// -1 means no current row.
int Recordset::AbsolutePosition()
{
    if (d->state != Impl::State::OnRow)
        return -1;
    return static_cast<int>(d->currentPos());
}

int Recordset::RunLength(const char* column, QStringView text)
{
    const int col = d->column(QLatin1String(column));
    if (col < 0)
        throw DbError(
            QStringLiteral("%1 has no column \"%2\".").arg(d->def.name, QString::fromUtf8(column)));
    // The wanted text loses its trailing blanks here, as runOfText strips them from the rows only.
    return static_cast<int>(d->runOfText(col, trimmedBlanks(text)));
}

int Recordset::RecordCount() const
{
    d->refresh(); // a count read before any positioning call still sees other programs' rows
    return static_cast<int>(d->owned.size());
}

// Copies the row with its rowid, by which Update finds it again. The row in memory stays untouched
// until then.
void Recordset::Edit()
{
    d->dropPending();
    if (d->state != Impl::State::OnRow)
        d->failNoRow();
    Impl::Pending p;
    p.values = *d->row;
    d->pending = std::move(p);
}

// Needs no current row. A pending copy from before is replaced without being written.
void Recordset::AddNew()
{
    Impl::Pending p;
    p.isNew = true;
    // Each column gets its default, or NULL when it has none. Only NULL and the number are passed
    // on, so a text column with a default starts empty. No column is marked as changed, since an
    // insert writes them all.
    for (size_t col = 0; col < d->def.columns.size(); ++col) {
        const detail::ColumnDefault def = detail::columnDefault(d->def, d->def.columns[col]);
        Cell c;
        c.null = !def.present;
        c.num = def.number;
        d->store(p.values, static_cast<int>(col), std::move(c));
    }
    d->pending = std::move(p);
}

void Recordset::Update()
{
    d->update();
}
void Recordset::CancelUpdate()
{
    d->dropPending();
}
void Recordset::Delete()
{
    d->deleteCurrent();
}

// The name is matched without regard to ASCII case. The field refers to this recordset, so it must
// not be used after the recordset is gone.
Field Recordset::Fields(const QString& column)
{
    const int col = d->column(QStringView(column));
    if (col < 0)
        throw DbError(QStringLiteral("%1 has no column \"%2\".").arg(d->def.name, column));
    return Field(this, col);
}

Field Recordset::Fields(const char* column)
{
    // Looked up without making a QString of the name.
    const int col = d->column(QLatin1String(column));
    if (col < 0)
        throw DbError(
            QStringLiteral("%1 has no column \"%2\".").arg(d->def.name, QString::fromUtf8(column)));
    return Field(this, col);
}

} // namespace store
