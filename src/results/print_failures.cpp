#include "results/print_failures.h"

#include "shell/dialogs.h"

namespace results {

void tellPrintFailures(const QString& document, const QStringList& failures)
{
    if (failures.isEmpty())
        return;
    QString name = document;
    name.remove(QLatin1Char('&'));
    // A printer that is not there refuses every step with the same words: say them once.
    QStringList reasons = failures;
    reasons.removeDuplicates();
    const QString text =
        reasons.size() == 1
            ? QStringLiteral("Printing \"%1\" failed: %2").arg(name, reasons.first())
            : QStringLiteral("Printing \"%1\" failed:\n%2").arg(name, reasons.join(u'\n'));
    shell::msgBox(text, name, shell::Dialogs::Icon::Warning);
}

} // namespace results
