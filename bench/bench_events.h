#pragma once

// Demo events for the benchmarks, made on first use and kept for the whole run.
#include "store/pax_csv.h"
#include "vantor_tools/demo_event.h"

#include <QString>
#include <QTemporaryDir>
#include <map>
#include <utility>

namespace bench {

// A temporary folder for the run's files, on the disk so that commits really sync.
inline QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// An event of `entries` demo entrants with `runs` runs each (always the same seed).
inline QString demoEventFile(int entries, int runs = 3)
{
    static std::map<std::pair<int, int>, QString> files;
    const auto key = std::make_pair(entries, runs);
    if (auto it = files.find(key); it != files.end())
        return it->second;
    const QString path = workDir().filePath(QStringLiteral("demo-%1-%2.db").arg(entries).arg(runs));
    tools::DemoOptions options;
    options.entries = entries;
    options.runs = runs;
    options.seed = 2024;
    tools::demoEventFile(path, store::readPaxCsv(store::defaultPaxCsv()), options, true);
    files.emplace(key, path);
    return path;
}

} // namespace bench
