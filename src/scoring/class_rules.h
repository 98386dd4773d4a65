#pragma once

#include <QString>

namespace scoring {

// "NOV" and "LAD" (trimmed) are always valid; a trailing "L" is dropped; anything else must
// have a pax row. Takes a copy: the caller's text is never changed. Leaves rsPax on the index
// "class" at the found row (or nowhere).
bool IsValidClass(QString text);

} // namespace scoring
