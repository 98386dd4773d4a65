#pragma once

#include <QString>
#include <QStringList>

namespace results {

// How every print command of the screens ends: when the printer refused any of the document's
// steps, the operator is told once, at the end, in a box titled with the document's name (the
// caption of the button, its "&" marks left out) that names the document and gives each of the
// printer's reasons once. Nothing is shown when `failures` is empty.
void tellPrintFailures(const QString& document, const QStringList& failures);

} // namespace results
