#include "dsp/FilterBank.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dsp/ResultCode.h"
#include "dsp/Validation.h"

namespace zilvar {
namespace {

// Resonance values are kept per step r while a table is built. r never exceeds qSteps / 2, so
// this covers every design with up to 2047 Q indices (the engine's have 97); larger ones fall
// back to computing the value where it is needed.
constexpr int kCachedResonanceSteps = 1024;

// The resonance of step r. A design with a single Q index has no spacing to speak of (the
// formula would divide 0 by 0), so its one index gets the lowest resonance.
double resonanceAt(const FilterDesign& d, int r) {
    if (d.qSteps == 1) return d.minQ;
    return d.minQ + (d.maxQ - d.minQ) * std::pow(static_cast<double>(r) / (d.qSteps - 1), d.qCurve);
}

// The resonance depends on the entry only through its step r = round(j * K), and within one
// cutoff every entry of the same step has the same coefficients. So the power is taken once per
// step for the whole table and the coefficients once per step and cutoff; each value is still
// the same expression on the same operands as a per-entry computation, bit for bit.
template <int kCoefficients>
void fillTable(float* table, const FilterDesign& d, int sampleRate) {
    std::array<double, kCachedResonanceSteps> resonance{};
    int cachedSteps = 0;
    float* out = table;
    for (int32_t i = 0; i < d.freqSteps; ++i) {
        // The steep curve gives most of the indices to the low cutoffs a bass line lives on.
        const double f = d.minFreq + (d.maxFreq - d.minFreq) *
                                         std::pow(static_cast<double>(i) / (d.freqSteps - 1), 4.5);
        const double w = 2.0 * kPi * f / sampleRate;
        const double s = std::sin(w);
        const double c = std::cos(w);
        // The usable resonance grows with the cutoff: K runs from almost 0 to 0.5.
        const double k = (static_cast<double>(i) + 1.0) / (2.0 * d.freqSteps);
        const double decay =
            kCoefficients == FilterBank::kFeedbackLowpassCoefficients ? std::exp(-w) : 0.0;

        std::array<float, FilterBank::kFeedbackLowpassCoefficients> entry{};
        int entryStep = -1;
        for (int32_t j = 0; j < d.qSteps; ++j) {
            const int r = static_cast<int>(roundEven(j * k));
            if (r != entryStep) {
                while (cachedSteps <= r && cachedSteps < kCachedResonanceSteps) {
                    resonance[cachedSteps] = resonanceAt(d, cachedSteps);
                    ++cachedSteps;
                }
                const double q = r < kCachedResonanceSteps ? resonance[r] : resonanceAt(d, r);
                const double alpha = s / q;
                const double g = 1.0 / (1.0 + alpha);
                entry[0] = static_cast<float>(g * (1.0 - c) / 2.0);
                entry[1] = static_cast<float>(g * (1.0 - c));
                entry[2] = entry[0];
                entry[3] = static_cast<float>(2.0 * c * g);
                entry[4] = static_cast<float>(-(1.0 - alpha) * g);
                entry[5] = static_cast<float>(1.0 - decay);
                entry[6] = static_cast<float>(decay);
                entryStep = r;
            }
            out = std::copy_n(entry.begin(), kCoefficients, out);
        }
    }
}

}  // namespace

int FilterBank::init(const FilterDesign& design, const FilterSelection& selection, int sampleRate) {
    initialised_ = false;
    if (!isSupportedSampleRate(sampleRate)) return kUnsupportedSampleRate;
    sampleRate_ = sampleRate;
    if (!isValidFilterDesign(design, sampleRate)) return kBadFilterDesign;
    design_ = design;
    const int code = setSelection(selection);
    if (code != kOk) return code;
    reset();
    initialised_ = true;
    return kOk;
}

int FilterBank::setSelection(const FilterSelection& selection) {
    const FilterSelection previous{table_, cutoffIndex_, qIndex_};
    table_ = selection.table;
    cutoffIndex_ = selection.cutoffIndex;
    qIndex_ = selection.qIndex;

    // Every refused field goes back, not only the first: a bad index left behind an earlier
    // failure would point the next processed sample outside the table.
    int code = kOk;
    if (table_ == nullptr) {
        table_ = previous.table;
        code = kBadFilterTable;
    }
    if (cutoffIndex_ < 0 || cutoffIndex_ >= design_.freqSteps) {
        cutoffIndex_ = previous.cutoffIndex;
        if (code == kOk) code = kBadCutoffIndex;
    }
    if (qIndex_ < 0 || qIndex_ >= design_.qSteps) {
        qIndex_ = previous.qIndex;
        if (code == kOk) code = kBadQIndex;
    }
    return code;
}

int FilterBank::getSelection(FilterSelection& out) const {
    if (!initialised_) return kNotInitialised;
    out = FilterSelection{table_, cutoffIndex_, qIndex_};
    return kOk;
}

int FilterBank::setTable(const float* table) {
    if (!initialised_) return kNotInitialised;
    if (table == nullptr) return kBadFilterTable;
    table_ = table;
    return kOk;
}

int FilterBank::buildLowpassTable(float* table, const FilterDesign& design, int sampleRate) {
    const int code = checkBuild(table, design, sampleRate);
    if (code == kOk) fillTable<kLowpassCoefficients>(table, design, sampleRate);
    return code;
}

int FilterBank::buildFeedbackLowpassTable(float* table, const FilterDesign& design,
                                          int sampleRate) {
    const int code = checkBuild(table, design, sampleRate);
    if (code == kOk) fillTable<kFeedbackLowpassCoefficients>(table, design, sampleRate);
    return code;
}

int FilterBank::checkBuild(const float* table, const FilterDesign& design, int sampleRate) {
    if (!isValidFilterDesign(design, sampleRate)) return kBadFilterDesign;
    if (table == nullptr) return kBadFilterTable;
    if (!isSupportedSampleRate(sampleRate)) return kUnsupportedSampleRate;
    design_ = design;
    return kOk;
}

}  // namespace zilvar
