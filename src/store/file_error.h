#pragma once

#include <QString>
#include <stdexcept>

namespace store {

// A class list that cannot be read or an event file that cannot be made, for the `vantor`
// command and the configuration screen alike; the message names the file at fault.
class FileError : public std::runtime_error
{
public:
    explicit FileError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace store
