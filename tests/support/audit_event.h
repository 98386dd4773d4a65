#pragma once

#include "support/event_fixture.h"

namespace testkit {

// The event the audit tests look at, entered out of order (the listings go by car number, then
// class):
//   "   7" ES   ADAMS  3 runs, changed by hand       "  30" SS  CLARK  never ran
//   "   8" STR  FOX    never ran                      "  44" SS  DAVIS  2 DNFs without a time
//   "  12" ES   BAKER  4 runs                         "  51" ES  EVANS  4 runs, changed by hand
//   "  12" STR  BAKER  5 runs
inline void writeAuditEvent(EventFixture& event)
{
    event.pax({PaxRow("ES", "0.8"), PaxRow("STR", "0.82"), PaxRow("SS", "0.85")})
        .entries({
            EntryRow("51", "ES", "EVANS", "HONDA CIVIC")
                .best("44", "35.2")
                .run("44.5", 0)
                .run("44", 0)
                .run("45.25", 1)
                .run("46", 0)
                .markedModified(),
            EntryRow("7", "ES", "ADAMS", "MAZDA MIATA")
                .best("45.123", "36.0984")
                .run("45.123", 0)
                .run("46.5", 2)
                .run("47.1", 0)
                .markedModified(),
            EntryRow("30", "SS", "CLARK", "CORVETTE"),
            EntryRow("12", "STR", "BAKER", "HONDA S2000")
                .best("50", "41")
                .run("51", 0)
                .run("50", 0)
                .run("52", 3)
                .run("53", 0)
                .run("54", 0),
            EntryRow("44", "SS", "DAVIS", "BMW M3").run("999.999", 99).run("999.999", 99),
            EntryRow("12", "ES", "BAKER", "MAZDA MIATA")
                .best("48", "38.4")
                .run("48", 0)
                .run("49", 0)
                .run("50", 0)
                .run("51", 1),
            EntryRow("8", "STR", "FOX", "SUBARU BRZ"),
        });
}

} // namespace testkit
