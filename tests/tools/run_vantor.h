#pragma once

// The `vantor` command line run in the test's process, with what it printed.
#include "vantor_tools/cli.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace testkit {

struct VantorResult
{
    int status = -1;
    QString out;
    QString err;
};

inline VantorResult vantor(const QStringList& args)
{
    VantorResult r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.status = tools::runVantor(args, out, err);
    return r;
}

} // namespace testkit
