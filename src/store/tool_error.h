#pragma once

#include <QString>
#include <stdexcept>

namespace tools {

// A failure of a command-line tool, with the message it prints (naming the file at fault).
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
