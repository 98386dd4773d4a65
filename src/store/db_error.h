#pragma once

#include <QString>
#include <stdexcept>

namespace store {

// Any failure of the event database: a refused value, a write the disk did not take, an
// operation without a current row. Commands catch it at their edge.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A change refused because another workstation changed the row since it was read here; the
// cursor holds the row as it is now stored.
class RowChangedError : public DbError
{
public:
    using DbError::DbError;
};

// A change the server may have stored or not: the connection was lost between its commit and
// the reply, and the server could not be asked since. The message says how to find out.
class OutcomeUnknownError : public DbError
{
public:
    using DbError::DbError;
};

// Opening an event file failed: names the path and the reason, ready to show to the operator.
class OpenError : public DbError
{
public:
    using DbError::DbError;
};

} // namespace store
