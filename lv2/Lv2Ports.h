#pragma once

// What the bundle's plug-in, its UI and the Turtle writer agree on: the URIs, the port numbers
// and how a port's value becomes the 0..1 value the plug-in object takes. Everything here is
// computed from the code's own tables, so that the Turtle and the binaries cannot disagree.

#include <cmath>
#include <cstdint>

#include "editor/EditorLayout.h"
#include "engine/ParamId.h"

namespace zilvar::lv2 {

inline constexpr char kPluginUri[] = "urn:orvo:zilvar";
inline constexpr char kUiUri[] = "urn:orvo:zilvar#ui";
inline constexpr char kPresetUriPrefix[] = "urn:orvo:zilvar:preset:";

inline constexpr std::uint32_t kControlPort = 0;  // atom sequence in: MIDI, and the UI's keys
inline constexpr std::uint32_t kNotifyPort = 1;   // atom sequence out: what the UI should show
inline constexpr std::uint32_t kLeftPort = 2;
inline constexpr std::uint32_t kRightPort = 3;
inline constexpr std::uint32_t kFirstParamPort = 4;
inline constexpr std::uint32_t kNumPorts = kFirstParamPort + kNumParams;

constexpr bool isParamPort(std::uint32_t port) {
    return port >= kFirstParamPort && port < kNumPorts;
}
constexpr ParamId paramOfPort(std::uint32_t port) {
    return static_cast<ParamId>(port - kFirstParamPort);
}
constexpr std::uint32_t portOfParam(std::int32_t id) {
    return kFirstParamPort + static_cast<std::uint32_t>(id);
}

// The number of named positions of a stepped parameter (the editor's switch positions and
// selector options), or 0 for a continuous one. A stepped port takes the position's number;
// the plug-in object takes position / (choices - 1), which its rounding turns back into the
// same position.
constexpr std::int32_t choicesOf(std::int32_t id) {
    for (const layout::Row& row : layout::kRows) {
        if (row.tag != id) continue;
        switch (row.kind) {
            case layout::Kind::kVerticalSwitch:
            case layout::Kind::kHorizontalSwitch:
            case layout::Kind::kSelector:
                return row.frames;
            default:
                return 0;
        }
    }
    return 0;
}

// The plug-in's value for a port's value (not NaN). What lies outside the port's range, the
// infinities included, is taken as its nearest end.
inline float pluginValue(ParamId id, float port) {
    const std::int32_t choices = choicesOf(id);
    if (choices < 2) return port < 0.0f ? 0.0f : (port > 1.0f ? 1.0f : port);
    const float last = static_cast<float>(choices - 1);
    const float position = std::nearbyint(port < 0.0f ? 0.0f : (port > last ? last : port));
    return position / last;
}

// The port's value for a plug-in value (a stored program's, or the editor's).
inline float portValue(ParamId id, float value) {
    const std::int32_t choices = choicesOf(id);
    if (choices < 2) return value;
    const double last = choices - 1;
    double position = std::nearbyint(static_cast<double>(value) * last);
    if (!(position >= 0.0)) position = 0.0;
    if (position > last) position = last;
    return static_cast<float>(position);
}

}  // namespace zilvar::lv2
