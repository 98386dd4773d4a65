#pragma once

// Column defaults shared by the schema and the cursors' AddNew. Not part of the public
// store interface.

#include "store/run_time.h"
#include "store/schema.h"

#include <cstdint>

namespace store::detail {

struct ColumnDefault
{
    bool present = false;
    std::int64_t number = 0; // ticks for Time columns, the value otherwise
    QString sql;             // the literal in the table definition
};

ColumnDefault columnDefault(const TableDef& table, const ColumnDef& column);

} // namespace store::detail
