#pragma once

#include <cstdint>

namespace zilvar {

// One event waiting for its sample frame. Note events carry note and velocity in data1 and
// data2; parameter events carry the parameter number in data1 and its value twice, as a real and
// as an integer, so that the receiver needs no conversion on the audio thread.
struct TimedEvent {
    // Inside the record so that the short names cannot clash with MIDI status constants.
    enum Type : int32_t {
        kParameterChange = 0,
        kNoteOn = 1,
        kNoteOff = 2,
        kNoEvent = 999,  // marks an empty slot; never delivered by processFrame
    };

    int32_t type = kNoEvent;
    int32_t data1 = 0;
    double value = 0.0;
    int32_t data2 = 0;
    int32_t deltaFrames = 0;  // counted from the first frame of the next block
};

}  // namespace zilvar
