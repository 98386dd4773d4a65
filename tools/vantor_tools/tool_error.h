#pragma once

#include <QString>
#include <stdexcept>

namespace tools {

// A command of the `vantor` tool that cannot be carried out (an option out of range, a file it
// cannot write, a printer that fails); the message says why.
class ToolError : public std::runtime_error
{
public:
    explicit ToolError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace tools
