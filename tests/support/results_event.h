#pragma once

#include "support/event_fixture.h"

namespace testkit {

// A small event that shows what the standings, reports and result files must get right:
// - class groups D (SS, ES), E (STR) and F (NOV, LAD);
// - SS: a tie on best time (7 and 12), a car without a time (99), three cars;
// - ES: a class of one car whose driver's name is long enough to push past a Tab and whose
//   car description holds "<" and ">";
// - STR: two cars, one with "&" in its car and a driver whose name holds double quotes;
// - NOV: novices of different PAX classes, so the class order (by PAX time) gives a negative
//   raw delta;
// - LAD: a bump class without a class row;
// - runs with cones, a DNF and unrun runs.
// Every best and best PAX time is consistent with the runs and the factors.
void writeResultsEvent(const QString& path);

} // namespace testkit
