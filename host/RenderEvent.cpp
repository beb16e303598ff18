#include "host/RenderEvent.h"

#include <algorithm>

namespace zilvar {

namespace {
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kSustainPedal = 64;
}  // namespace

void releaseHeldAt(std::vector<RenderEvent>& events, std::int64_t endFrame,
                   std::int64_t releaseFrame) {
    const auto end = std::find_if(events.begin(), events.end(),
                                  [endFrame](const RenderEvent& e) { return e.frame >= endFrame; });
    events.erase(end, events.end());

    // A count per channel and note: a note struck twice needs two releases before it is free.
    std::array<std::array<int, 128>, 16> held{};
    std::array<bool, 16> pedalDown{};
    for (const RenderEvent& e : events) {
        const int kind = e.bytes[0] & 0xF0;
        const int channel = e.bytes[0] & 0x0F;
        const int data1 = e.bytes[1] & 0x7F;
        if (kind == kNoteOn && e.bytes[2] != 0) {
            ++held[channel][data1];
        } else if (kind == kNoteOff || kind == kNoteOn) {
            held[channel][data1] = std::max(0, held[channel][data1] - 1);
        } else if (kind == kControlChange && data1 == kSustainPedal) {
            pedalDown[channel] = e.bytes[2] >= 64;
        }
    }
    for (int channel = 0; channel < 16; ++channel) {
        const auto status = static_cast<std::uint8_t>(channel);
        for (int note = 0; note < 128; ++note) {
            for (int i = 0; i < held[channel][note]; ++i) {
                events.push_back({releaseFrame,
                                  {static_cast<std::uint8_t>(kNoteOff | status),
                                   static_cast<std::uint8_t>(note), 0}});
            }
        }
        if (pedalDown[channel]) {
            events.push_back(
                {releaseFrame,
                 {static_cast<std::uint8_t>(kControlChange | status), kSustainPedal, 0}});
        }
    }
}

}  // namespace zilvar
