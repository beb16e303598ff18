#include "dsp/WavetableOscillator.h"

#include "dsp/ParamsCheck.h"
#include "dsp/ResultCode.h"
#include "dsp/Validation.h"

namespace zilvar {

int WavetableOscillator::init(const OscillatorParams& params, int rate) {
    initialised = false;
    warpActive = false;
    if (!isSupportedSampleRate(rate)) return kUnsupportedSampleRate;
    sampleRate = rate;
    if (const int code = setParams(params); code != kOk) return code;
    phase = 0;
    outPhase = 0;
    prevOutPhase = 0;
    initialised = true;
    return kOk;
}

// Takes the whole record, then checks the fields in a fixed order and returns the code of the
// first one refused. A refused field gets its old value back while the accepted ones keep the new
// values. Every refused field is put back, not only the first: a record with two faults must not
// leave, say, a null weight table behind for step to read. On failure the derived fields stay those
// of the last record that passed, except that a new table kept with a new size brings its size's
// fields along: the masks must always describe the table that step reads.
int WavetableOscillator::setParams(const OscillatorParams& params) {
    const OscillatorParams previous{frequency, table, tableSize, symmetry, interpTable};
    frequency = params.frequency;
    table = params.table;
    tableSize = params.tableSize;
    symmetry = params.symmetry;
    interpTable = params.interpTable;

    ParamsCheck check;
    bool tableKept = true;
    if (!isNonNull(table)) {
        check.refuse(table, previous.table, kNullTable);
        tableKept = false;
    }
    if (!isValidTableSize(tableSize)) {
        check.refuse(tableSize, previous.tableSize, kBadTableSize);
        // Nobody knows how long the new table is: it goes back with its size.
        table = previous.table;
        tableKept = false;
    }
    if (!isValidSymmetry(symmetry)) check.refuse(symmetry, previous.symmetry, kBadSymmetry);
    nyquist = sampleRate * 0.5;
    if (!isValidFrequency(frequency, nyquist))
        check.refuse(frequency, previous.frequency, kBadFrequency);
    if (!isNonNull(interpTable)) check.refuse(interpTable, previous.interpTable, kNullTable);
    if (!check.passed()) {
        // A new table kept with a new size gets the masks of that size, or the next step would
        // read past its end. Otherwise the masks go on describing the old table.
        if (tableKept && indexMask + 1 != tableSize) followTableSize(indexMask + 1);
        return check.code();
    }

    fracMask = kFractionSteps - 1;
    stepPerHz = static_cast<double>(tableSize) / sampleRate;
    updateIncrement();
    phaseMask = tableSize * kFractionSteps - 1;
    indexMask = tableSize - 1;
    applySymmetry();
    return kOk;
}

int WavetableOscillator::getParams(OscillatorParams& out) const {
    if (!initialised) return kNotInitialised;
    out = OscillatorParams{frequency, table, tableSize, symmetry, interpTable};
    return kOk;
}

int WavetableOscillator::setTableSize(int32_t size) {
    if (size == tableSize) return kOk;
    const int32_t oldSize = tableSize;
    tableSize = size;
    followTableSize(oldSize);
    return kOk;
}

// Brings the phase and every field derived from the size from `oldSize` to `tableSize`.
void WavetableOscillator::followTableSize(int32_t oldSize) {
    if (oldSize > 0) {
        // Exact in doubles (phase < 2^28, sizes are powers of two); a phase that rounds up to the
        // end of the smaller cycle is its start.
        phase = roundToInt(static_cast<double>(phase) * tableSize / oldSize);
    }
    stepPerHz = static_cast<double>(tableSize) / sampleRate;
    updateIncrement();
    phaseMask = tableSize * kFractionSteps - 1;
    indexMask = tableSize - 1;
    applySymmetry();
    phase &= phaseMask;
}

int WavetableOscillator::setInterpTable(const float* weights) {
    if (!isNonNull(weights)) return kNullTable;
    interpTable = weights;
    return kOk;
}

}  // namespace zilvar
