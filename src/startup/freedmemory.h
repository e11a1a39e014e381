#pragma once

namespace ward {

// Once control is back in the event loop (a window shown modally has been destroyed by then),
// gives the memory the C library keeps for reuse back to the system: a closed diagram or chart
// leaves megabytes of free heap that would otherwise count against the workstation for the rest of
// the session. Several calls before the loop runs release once.
void ReleaseFreedMemorySoon();

} // namespace ward
