#include "NoCoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void NoCoreDumps() {
    // Both: a raised limit or a core pipe handler does not undo the first.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}
