#pragma once

namespace bench {

// A finish on the timer line to its echo on the big display's line, for each timer format, on
// the timing screen with scripted links; and the pairing of starts and finishes with five cars
// on course, alone and on the screen.
void registerTimerFormatBenchmarks();

} // namespace bench
