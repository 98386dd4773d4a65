#include "results/whole_file.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace results {

namespace {

QString reason(const QSaveFile& file, int error)
{
    if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty())
        return file.errorString();
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString writeWholeFile(const QString& path, const QByteArray& bytes)
{
    // Unbuffered, so that every write reaches the file at once and a refused one is seen here:
    // through a buffer, a failure of its last flush goes unnoticed by commit(), which would put
    // a cut file in place of the old one.
    // raw file access: a result file in the results folder, never an event file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return reason(file, errno);
    for (qsizetype done = 0; done < bytes.size();) {
        // A write cut short by a full disk is tried again for the rest, which gives its reason.
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return reason(file, errno);
        done += n;
    }
#ifdef Q_OS_UNIX
    // Some disks tell of a lack of room, or a write error, only now; commit() does not look.
    if (::fsync(file.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
#endif
    if (!file.commit())
        return reason(file, errno);
    return {};
}

} // namespace results
