/*
 * Decides whether a class name may be used. Two fixed names pass before the database is touched,
 * so they are valid even with no event file open; others are sought through the shared pax cursor.
 */
#include "scoring/class_rules.h"

#include "store/db_error.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/text_rules.h"

namespace scoring {

bool IsValidClass(QString text)
{
    const QString trimmed = store::trimBlanks(text);
    if (trimmed == QLatin1String("NOV") || trimmed == QLatin1String("LAD"))
        return true;
    if (text.endsWith(QLatin1Char('L')))
        text.chop(1);
    if (!store::rsPax)
        throw store::DbError(QStringLiteral("The event file is not open."));
    store::rsPax->Index(QStringLiteral("class"));
    store::rsPax->Seek(QStringLiteral("="), text);
    return !store::rsPax->NoMatch();
}

} // namespace scoring
