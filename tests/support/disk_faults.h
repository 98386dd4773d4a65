#pragma once

#include <QString>

// Disks and files that turn against the program: full, read-only, immutable.

namespace testkit {

// A folder on a small disk of its own (a tmpfs mounted on it), to fill it up or turn it
// read-only under the program, as a USB stick that is full or locked would be. Mounting takes
// root; without it mount() says why and the test skips. The disk goes with the object.
class SmallDisk
{
public:
    SmallDisk() = default;
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Makes the folder and mounts a disk of `bytes` on it. Empty when done, else why not.
    QString mount(const QString& folder, qint64 bytes);
    // Mounts it again read-only, or writable; false when that fails.
    bool setReadOnly(bool readOnly);
    // The free room and the size of one block (the disk hands out whole blocks).
    qint64 freeBytes() const;
    qint64 blockSize() const;
    // Takes up the free room but `leave` bytes (whole blocks) with the file "filler", or gives
    // it back. False when the filler cannot be made.
    bool fillLeaving(qint64 leave);
    bool removeFiller();
    QString fillerPath() const;

private:
    QString folder_;
    qint64 bytes_ = 0;
};

// Makes a file immutable, as another program with root's rights can: from then on every write
// to it fails, even through a handle opened before (chmod would not stop an open handle, nor
// root). Needs root and a disk that keeps the flag (ext4, xfs); false otherwise.
bool setImmutable(const QString& path, bool immutable);

} // namespace testkit
