#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

namespace season {

// The season's page as the live server serves it: the standings of the season file, read
// again with its events when the page is asked for and the last one is older than `maxAgeMs`,
// so that a result written at the event shows within seconds and a crowd of phones costs one
// computation. A season file that cannot be read gives a page that says why.
class SeasonPage
{
public:
    explicit SeasonPage(QString seasonFile, int maxAgeMs = 5000);

    QByteArray page();

private:
    QString file_;
    int maxAgeMs_;
    QElapsedTimer age_;
    QByteArray page_;
};

} // namespace season
