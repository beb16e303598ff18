#include "dsp/TimedEventQueue.h"

namespace zilvar {

// The two queues the system has; compiled once here rather than in every user.
template class BasicTimedEventQueue<int>;
template class BasicTimedEventQueue<int, SynthEngine*, int>;

}  // namespace zilvar
