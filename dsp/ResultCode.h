#pragma once

namespace zilvar {

// Result codes shared by the engine and every signal block. 0 is success; operations return
// them as plain int so that callers can pass them on unchanged.
enum ResultCode : int {
    kOk = 0,
    kNotInitialised = 1,
    kUnsupportedSampleRate = 2,
    kBadFrequency = 3,
    kNullTable = 4,
    kBadTableSize = 5,
    kBadSymmetry = 6,
    kBadFilterTable = 7,
    kBadCutoffIndex = 8,
    kBadQIndex = 9,
    kBadFilterDesign = 10,
    kBadPeakOrAttack = 11,
    kBadDecayTime = 12,
    kBadSustain = 13,
    kBadReleaseTime = 14,
    kBadTriggerStart = 15,
    kBadPeak = 16,
    kNoMemory = 50,
    kNoEngine = 51,
    // A wave resource of the library is missing or shorter than a whole wave set.
    kMissingResource = 52,
    // initTables on an engine whose tables are already built: the voice plays from them.
    kTablesAlreadyBuilt = 53,
};

}  // namespace zilvar
