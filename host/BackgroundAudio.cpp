#include "host/BackgroundAudio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <new>

#include "host/Pattern.h"

namespace zilvar {

BackgroundAudio::BackgroundAudio(vst::AEffect& effect, int sampleRate, int blockSize)
    : effect_(effect), sampleRate_(std::max(1, sampleRate)), blockSize_(std::max(1, blockSize)) {
    const Pattern* demo = Pattern::find("demo");
    loopFrames_ = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::llround(demo->lengthSeconds() * sampleRate_)));
    events_ = demo->schedule(sampleRate_, loopFrames_);
    // Each loop ends with every note released, so that a slide never hangs across the seam.
    releaseHeldAt(events_, loopFrames_, loopFrames_ - 1);

    // At least one channel each, for a plug-in that looks at channel 0 whatever it declares.
    const int inputs = std::max(1, effect.numInputs);
    const int outputs = std::max(1, effect.numOutputs);
    buffer_.assign(static_cast<std::size_t>(inputs + outputs) * blockSize_, 0.0f);
    inputs_.assign(inputs, nullptr);
    outputs_.assign(outputs, nullptr);
    for (int i = 0; i < inputs; ++i)
        inputs_[i] = buffer_.data() + i * blockSize_;
    for (int i = 0; i < outputs; ++i)
        outputs_[i] = buffer_.data() + (inputs + i) * blockSize_;
    // A block holds at most every event of the loop.
    midi_.assign(std::max<std::size_t>(1, events_.size()), vst::VstMidiEvent{});
    eventsBlock_.assign(offsetof(vst::VstEvents, events) +
                            std::max<std::size_t>(2, events_.size()) * sizeof(vst::VstEvent*),
                        std::byte{0});
    new (eventsBlock_.data()) vst::VstEvents{};
    thread_ = std::thread([this] { run(); });
}

BackgroundAudio::~BackgroundAudio() {
    stop_.store(true, std::memory_order_relaxed);
    thread_.join();
}

int BackgroundAudio::sendEvents(std::int64_t loopFrame, int frames) {
    if (loopFrame == 0) nextEvent_ = 0;
    auto* head = reinterpret_cast<vst::VstEvents*>(eventsBlock_.data());
    auto** slots =
        reinterpret_cast<vst::VstEvent**>(eventsBlock_.data() + offsetof(vst::VstEvents, events));
    int count = 0;
    for (; nextEvent_ < events_.size() && events_[nextEvent_].frame < loopFrame + frames;
         ++nextEvent_, ++count) {
        vst::VstMidiEvent& m = midi_[count];
        m = vst::VstMidiEvent{};
        m.type = vst::kVstMidiType;
        m.byteSize = 24;
        m.deltaFrames = static_cast<vst::int32>(
            std::max<std::int64_t>(0, events_[nextEvent_].frame - loopFrame));
        for (int i = 0; i < 3; ++i)
            m.midiData[i] = static_cast<char>(events_[nextEvent_].bytes[i]);
        slots[count] = reinterpret_cast<vst::VstEvent*>(&m);
    }
    if (count > 0) {
        head->numEvents = count;
        effect_.dispatcher(&effect_, vst::effProcessEvents, 0, 0, head, 0.0f);
    }
    return count;
}

void BackgroundAudio::run() {
    using Clock = std::chrono::steady_clock;
    const bool replacing =
        (effect_.flags & vst::effFlagsCanReplacing) != 0 && effect_.processReplacing != nullptr;
    // The channels made at the start: a record may change its count while this thread runs.
    const int outputs = static_cast<int>(outputs_.size());
    const Clock::time_point start = Clock::now();
    std::int64_t done = 0;
    std::int64_t loopFrame = 0;
    while (!stop_.load(std::memory_order_relaxed)) {
        // Blocks end at the loop's seam, so that each loop's events start from its frame 0.
        const int frames =
            static_cast<int>(std::min<std::int64_t>(blockSize_, loopFrames_ - loopFrame));
        sendEvents(loopFrame, frames);
        std::fill(buffer_.begin(), buffer_.end(), 0.0f);
        if (replacing) {
            effect_.processReplacing(&effect_, inputs_.data(), outputs_.data(), frames);
        } else if (effect_.process != nullptr) {
            effect_.process(&effect_, inputs_.data(), outputs_.data(), frames);
        }
        std::int64_t bad = 0;
        for (int c = 0; c < outputs; ++c) {
            for (int f = 0; f < frames; ++f)
                bad += std::isfinite(outputs_[c][f]) ? 0 : 1;
        }
        if (bad > 0) nonFinite_.fetch_add(bad, std::memory_order_relaxed);
        done += frames;
        frames_.store(done, std::memory_order_relaxed);
        loopFrame = (loopFrame + frames) % loopFrames_;
        // Real time: the next block is due when the sound of this one would have been played.
        std::this_thread::sleep_until(start +
                                      std::chrono::nanoseconds(done * 1000000000LL / sampleRate_));
    }
}

}  // namespace zilvar
