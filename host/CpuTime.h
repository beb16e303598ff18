#pragma once

#include <ctime>

namespace zilvar {

// CPU time used by the whole process so far, in seconds: a plug-in's helper threads count as part
// of what its render costs.
inline double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace zilvar
