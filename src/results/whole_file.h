#pragma once

#include <QByteArray>
#include <QString>

namespace results {

// Writes the file under a temporary name beside it, syncs it once and renames it into place only
// once every byte has reached the disk, so that a full disk, a pulled drive or a kill leaves the
// earlier file as it was. Returns an empty text when written, else the reason ("No space left on
// device"); the temporary file is gone either way.
QString writeWholeFile(const QString& path, const QByteArray& bytes);

} // namespace results
