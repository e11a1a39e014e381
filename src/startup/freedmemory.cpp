/*
 * On glibc, queues one malloc_trim(0) on a zero-delay timer; the static flag ignores further calls
 * until it runs.
 */
#include "startup/freedmemory.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ward {

void ReleaseFreedMemorySoon() {
#if defined(__GLIBC__)
    static bool pending = false;
    if (pending) return;
    pending = true;
    QTimer::singleShot(0, [] {
        pending = false;
        malloc_trim(0);
    });
#endif
}

} // namespace ward
