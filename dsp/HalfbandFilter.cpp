#include "dsp/HalfbandFilter.h"

namespace zilvar {

// Written with enough digits to give back the exact doubles of the design.
HalfbandFilter::HalfbandFilter()
    : k0(0.039151597734460045),
      k1(0.3026468483284934),
      k2(0.6746159185469639),
      k3(0.1473771136010466),
      k4(0.48246854276970014),
      k5(0.8830050257693731) {}

void HalfbandFilter::reset() {
    newerIn = 0.0;
    olderIn = 0.0;
    newer1 = 0.0;
    newer2 = 0.0;
    newer3 = 0.0;
    older1 = 0.0;
    older2 = 0.0;
    older3 = 0.0;
}

}  // namespace zilvar
