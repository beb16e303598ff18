#include "dsp/Lfo.h"

#include "dsp/ParamsCheck.h"
#include "dsp/ResultCode.h"
#include "dsp/Validation.h"

namespace zilvar {

int Lfo::init(const LfoParams& params, int rate) {
    initialised = false;
    if (!isSupportedSampleRate(rate)) return kUnsupportedSampleRate;
    sampleRate = rate;
    if (const int code = setParams(params); code != kOk) return code;
    phase = 0;
    initialised = true;
    return kOk;
}

// Checks the fields in order and returns the code of the first one refused; every refused field
// gets its old value back while the accepted ones keep the new values. On failure the increment
// stays that of the last record that passed, and the mask that of the table step reads.
int Lfo::setParams(const LfoParams& params) {
    const LfoParams previous{frequency, table, tableSize};
    frequency = params.frequency;
    table = params.table;
    tableSize = params.tableSize;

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
    nyquist = sampleRate * 0.5;
    if (!isValidFrequency(frequency, nyquist)) {
        check.refuse(frequency, previous.frequency, kBadFrequency);
    }
    if (!check.passed()) {
        // A new table kept with a new size gets the mask of that size, or the next step would
        // read past its end; the increment stays. Otherwise the mask goes on describing the old
        // table.
        if (tableKept && phaseMask + 1 != tableSize * kFractionSteps) {
            phaseMask = tableSize * kFractionSteps - 1;
            phase &= phaseMask;
            stepPerHz = static_cast<double>(tableSize) / sampleRate;
        }
        return check.code();
    }

    phaseMask = tableSize * kFractionSteps - 1;
    // A table smaller than the last one would otherwise be read past its end by the next step.
    phase &= phaseMask;
    stepPerHz = static_cast<double>(tableSize) / sampleRate;
    updateIncrement();
    return kOk;
}

int Lfo::getParams(LfoParams& out) const {
    if (!initialised) return kNotInitialised;
    out = LfoParams{frequency, table, tableSize};
    return kOk;
}

int Lfo::setFrequency(double hz) {
    if (hz == frequency) return kOk;
    frequency = hz;
    updateIncrement();
    return kOk;
}

int Lfo::setTable(const float* newTable) {
    if (!isNonNull(newTable)) return kNullTable;
    table = newTable;
    return kOk;
}

// A size that is not a power of two from 2 to 65536 would give a mask that lets the phase run
// outside any table, so it is refused like setParams refuses it.
int Lfo::setTableSize(int32_t size) {
    if (size == tableSize) return kOk;
    if (!isValidTableSize(size)) return kBadTableSize;
    tableSize = size;
    phaseMask = size * kFractionSteps - 1;
    phase &= phaseMask;
    // Before init there is no rate to divide by; the increment stays 0 until then.
    stepPerHz = sampleRate > 0 ? static_cast<double>(size) / sampleRate : 0.0;
    return kOk;
}

void Lfo::updateIncrement() {
    increment = roundToInt(frequency * stepPerHz * kFractionSteps);
}

}  // namespace zilvar
