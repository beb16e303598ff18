// Drives the plug-in's editor, headless, with whatever a host and a user could give it: parameter
// values of any bit pattern through the plug-in (huge, negative, denormal, infinite, NaN), the
// editor's own notifications with any index, values put straight into its controls, program
// changes, MIDI keys, presses, motions, releases and modifier changes anywhere with any buttons,
// idles that draw, and the window closed and opened again, also by the host from inside the
// callback that tells it of an edit. Nothing may crash or be undefined, and every control must
// show one of its own frames.
//
// One plug-in and its editor live for the whole run (the editor's pictures are decoded once);
// each input starts from the default values with the window opened afresh.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "editor/EditorLayout.h"
#include "editor/ReadoutKnob.h"
#include "editor/SynthEditor.h"
#include "gui/CFrame.h"
#include "gui/CMovieBitmap.h"
#include "gui/CStripSwitch.h"
#include "plugin/SynthPlugin.h"

namespace {

using zilvar::SynthEditor;
namespace layout = zilvar::layout;

// Which host callback closes the editor while it tells the host of an edit (0: none).
vst::int32 closeInside = 0;

vst::intptr host(vst::AEffect* effect, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    if (opcode == vst::audioMasterVersion) return 2400;
    if (closeInside != 0 && opcode == closeInside && effect != nullptr) {
        closeInside = 0;
        effect->dispatcher(effect, vst::effEditClose, 0, 0, nullptr, 0.0f);
    }
    return 0;
}

constexpr float kHostile[] = {
    1.0e6f,
    -1.0e6f,
    1.2e6f,
    3.0e9f,
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::denorm_min(),
    std::numeric_limits<float>::min(),
    -0.0f,
    1.0000001f,
    0.99999994f,
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
};

float hostileValue(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            return std::bit_cast<float>(input.ConsumeIntegral<std::uint32_t>());
        case 1:
            return kHostile[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kHostile) - 1)];
        default:
            return input.ConsumeFloatingPointInRange<float>(-2.0f, 2.0f);
    }
}

// The frames each control's strip has, by tag; 0 for controls without a frame number.
int framesOf(std::int32_t tag) {
    switch (tag) {
        case zilvar::kVco1Wave:
        case zilvar::kVco2Wave:
            return 11;
        case zilvar::kMixType:
        case zilvar::kVcfType:
            return 3;
        case zilvar::kFxMode:
            return 9;
        case zilvar::kRetrigger:
        case layout::kTagGlideLed:
            return 2;
        default:
            return 0;
    }
}

// Every control shows a frame of its own strip, whatever its value.
void checkFrames(const SynthEditor& editor) {
    for (std::int32_t tag = 0; tag < layout::kNumTags; ++tag) {
        zilvar::gui::CControl* control = editor.control(tag);
        if (control == nullptr) continue;
        int shown = 0;
        int frames = framesOf(tag);
        if (const auto* knob = dynamic_cast<const zilvar::ReadoutKnob*>(control)) {
            shown = knob->frameShown();
            frames = 49;
        } else if (const auto* display = dynamic_cast<const zilvar::gui::CMovieBitmap*>(control)) {
            shown = display->frameShown();
        } else if (const auto* strip = dynamic_cast<const zilvar::gui::CStripSwitch*>(control)) {
            shown = strip->frameShown();
        } else {
            continue;
        }
        if (shown < 0 || shown >= frames) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    static vst::AEffect* const effect = zilvar::createSynthPlugin(host);
    if (effect == nullptr) std::abort();
    auto* const plugin =
        static_cast<zilvar::SynthPlugin*>(static_cast<zilvar::AudioEffect*>(effect->object));
    static SynthEditor* const editor = new SynthEditor(*plugin);  // the plug-in owns it
    auto dispatch = [](vst::int32 opcode, vst::int32 index, vst::intptr value) {
        return effect->dispatcher(effect, opcode, index, value, nullptr, 0.0f);
    };

    closeInside = 0;
    dispatch(vst::effSetProgram, 0, 0);
    for (int id = 0; id < zilvar::kNumParams; ++id)
        effect->setParameter(effect, id, zilvar::kParamDefaults[static_cast<size_t>(id)]);
    // No parent: no window system is asked, and the frame draws into its buffer alone.
    if (!editor->open(nullptr)) std::abort();
    editor->idle();

    while (input.remaining_bytes() > 0) {
        zilvar::gui::CFrame* frame = editor->getFrame();
        switch (input.ConsumeIntegralInRange<int>(0, 9)) {
            case 0:
                effect->setParameter(effect, input.ConsumeIntegralInRange<int>(-2, 31),
                                     hostileValue(input));
                break;
            case 1:
                editor->setParameter(input.ConsumeIntegralInRange<int>(-40, 70),
                                     hostileValue(input));
                break;
            case 2:
                // A control given a value no host can store (NaN among them) must still draw.
                if (zilvar::gui::CControl* control =
                        editor->control(input.ConsumeIntegralInRange<int>(0, 53))) {
                    control->setValue(hostileValue(input));
                }
                break;
            case 3:
                dispatch(vst::effSetProgram, 0, input.ConsumeIntegralInRange<int>(-2, 34));
                break;
            case 4: {
                const int note = input.ConsumeIntegralInRange<int>(-5, 140);
                if (input.ConsumeBool()) {
                    editor->keyOn(note);
                } else {
                    editor->keyOff(note);
                }
                break;
            }
            case 5: {
                if (frame == nullptr) break;
                const int kind = input.ConsumeIntegralInRange<int>(0, 3);
                const int x = input.ConsumeIntegralInRange<int>(-200, 1000);
                const int y = input.ConsumeIntegralInRange<int>(-200, 500);
                const int buttons = input.ConsumeIntegralInRange<int>(0, 127);
                if (kind == 0) frame->mouseDown(x, y, buttons);
                if (kind == 1) frame->mouseMoved(x, y, buttons);
                if (kind == 2) frame->mouseUp(x, y, buttons);
                if (kind == 3) frame->modifiersChanged(x, y, buttons);
                break;
            }
            case 6:
                editor->idle();
                if (editor->getFrame() != nullptr) checkFrames(*editor);
                break;
            case 7:
                if (editor->getFrame() != nullptr) {
                    editor->close();
                } else if (!editor->open(nullptr)) {
                    std::abort();
                }
                break;
            case 8: {
                static const vst::int32 kEditCalls[] = {
                    vst::audioMasterBeginEdit, vst::audioMasterAutomate, vst::audioMasterEndEdit};
                closeInside = kEditCalls[input.ConsumeIntegralInRange<std::size_t>(0, 2)];
                break;
            }
            case 9:
                if (frame != nullptr) frame->invalidateAll();
                break;
        }
    }
    closeInside = 0;
    if (zilvar::gui::CFrame* frame = editor->getFrame()) {
        frame->endGesture();
        editor->idle();
        checkFrames(*editor);
        editor->close();
    }
    return 0;
}
