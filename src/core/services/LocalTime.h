// The machine's local time zone, read once per run.
#pragma once

namespace pellavo::core {

// Dates and times are kept in local time. With TZ unset the C library looks
// the zone file up again for every conversion (a file check per value read
// from the database); naming the same zone file in TZ makes it read it once.
// Keeps a TZ the user has set. Call at the start of main, before any thread.
void fixLocalTimeZone();

}  // namespace pellavo::core
