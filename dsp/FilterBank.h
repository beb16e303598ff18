#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/FilterDesign.h"
#include "dsp/FilterRun.h"
#include "dsp/ResultCode.h"

namespace zilvar {

// One second-order filter section that runs on an entry of a precomputed coefficient table, and
// the builder of such tables. Coefficients are never computed while sound plays: the section
// only picks an entry by cutoff and Q index, so moving either index between two samples costs
// nothing and leaves the section's memory alone.
//
// Tables are cutoff-major: the entry (cutoff i, Q j) starts at float (i * qSteps + j) * k, with
// k = 5 (c0..c4) or k = 7 (c0..c6). c0..c2 weigh x[n], x[n-1], x[n-2]; c3, c4 weigh y[n-1],
// y[n-2] and are already negated; c5, c6 weigh the input and y[n-1] in the mixed input of the
// feedback kind. The caller owns every table; the bank never frees one.
class FilterBank {
  public:
    static constexpr int kLowpassCoefficients = 5;
    static constexpr int kFeedbackLowpassCoefficients = 7;

    FilterBank() = default;

    // Rate (2), design (10, the stored design is kept), then the selection (7, 8, 9); clears the
    // section's memory. Any failure leaves the bank not initialised.
    int init(const FilterDesign& design, const FilterSelection& selection, int sampleRate);

    // Takes all three fields, then checks table (7), cutoff index (8), Q index (9) and puts back
    // the previous value of every field that fails; the first failure's code is returned.
    int setSelection(const FilterSelection& selection);
    int getSelection(FilterSelection& out) const;
    int setTable(const float* table);

    // These clamp into the design's range instead of failing, so modulation can overshoot. The
    // cutoff moves every sample, hence inline.
    int setCutoffIndex(int cutoffIndex) {
        cutoffIndex_ = clampIndex(cutoffIndex, design_.freqSteps);
        return kOk;
    }
    int setQIndex(int qIndex) {
        qIndex_ = clampIndex(qIndex, design_.qSteps);
        return kOk;
    }

    void reset() { y1_ = y2_ = x1_ = x2_ = 0.0; }

    // Fill a caller-provided table of freqSteps * qSteps entries for the design at the rate.
    // Design (10, judged at the rate as given), then table (7), then rate (2); on success the
    // design becomes this bank's design.
    int buildLowpassTable(float* table, const FilterDesign& design, int sampleRate);
    int buildFeedbackLowpassTable(float* table, const FilterDesign& design, int sampleRate);

    // The per-sample paths. They trust the selection: call them only on an initialised bank.
    // The previous output enters last, through one multiply and one add: everything else is
    // summed while the previous sample is still being made, so one sample's wait for the next
    // is that multiply and add alone. The order differs from the formula's, by less than the
    // render's bound.
    double processBiquad(double x) {
        const float* e = entry(kLowpassCoefficients);
        const double rest = e[0] * x + e[1] * x1_ + e[2] * x2_ + e[4] * y2_;
        const double y = rest + e[3] * y1_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

    // The section's previous output is mixed into the current input term only: the delayed input
    // terms and the stored history stay the raw input. With the mix multiplied out, the previous
    // output's weight is c0 c6 + c3 and the input's c0 c5.
    double processFeedbackBiquad(double x) {
        const float* e = entry(kFeedbackLowpassCoefficients);
        const double c0 = e[0];
        const double rest = c0 * e[5] * x + e[1] * x1_ + e[2] * x2_ + e[4] * y2_;
        const double y = rest + (c0 * e[6] + e[3]) * y1_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

    // The section as plain data for a path built for another instruction set, and back: the
    // history and the cutoff index come back, the rest stays.
    FilterSectionState section() const {
        return {table_, design_.qSteps, design_.freqSteps, qIndex_, cutoffIndex_, y1_, y2_, x1_,
                x2_};
    }
    void takeSection(const FilterSectionState& s) {
        cutoffIndex_ = s.cutoffIndex;
        y1_ = s.y1;
        y2_ = s.y2;
        x1_ = s.x1;
        x2_ = s.x2;
    }

    int32_t cutoffIndex() const { return cutoffIndex_; }
    int32_t qIndex() const { return qIndex_; }
    bool isInitialised() const { return initialised_; }
    const FilterDesign& getDesign() const { return design_; }
    int getSampleRate() const { return sampleRate_; }

  private:
    static int clampIndex(int index, int32_t steps) {
        if (index > steps - 1) index = steps - 1;
        if (index < 0) index = 0;
        return index;
    }

    // The checks every builder makes, in order; on success the design becomes this bank's.
    int checkBuild(const float* table, const FilterDesign& design, int sampleRate);

    const float* entry(int coefficients) const {
        const std::ptrdiff_t index =
            static_cast<std::ptrdiff_t>(cutoffIndex_) * design_.qSteps + qIndex_;
        return table_ + index * coefficients;
    }

    bool initialised_ = false;
    FilterDesign design_{};
    const float* table_ = nullptr;
    int32_t cutoffIndex_ = 0;
    int32_t qIndex_ = 0;
    int32_t sampleRate_ = 0;
    double y1_ = 0.0;  // previous outputs
    double y2_ = 0.0;
    double x1_ = 0.0;  // previous raw inputs
    double x2_ = 0.0;
};

}  // namespace zilvar
