// The three printed lists of the registration screen: the worker lists by car number and by
// class, and the double-spaced list of entries.
#include "registration/frmEntry.h"

#include "registration/worker_lists.h"
#include "results/print_destination.h"
#include "results/print_failures.h"
#include "results/printer.h"
#include "shell/status_line.h"

#include <QPushButton>

namespace registration {

void frmEntry::printEntryList(EntryList list, const QPushButton* button)
{
    // The rows as they stand, no-shows included; nothing at all for an event without entries.
    const EntryListDocument document = buildEntryList(list);
    const results::PrintDestinations printed(results::printer());
    results::tellPrintFailures(button->text(),
                               registration::printEntryList(results::printer(), document));
    printed.tell(*statusLine);
}

void frmEntry::cmdPrintWorkerList_Click()
{
    printEntryList(EntryList::WorkersByCar, cmdPrintWorkerList);
}

void frmEntry::cmdWorkerByClass_Click()
{
    printEntryList(EntryList::WorkersByClass, cmdWorkerByClass);
}

void frmEntry::cmdPrintAuditSheet_Click()
{
    printEntryList(EntryList::DoubleSpaced, cmdPrintAuditSheet);
}

} // namespace registration
