#include "host/Renderer.h"

#include <algorithm>
#include <new>

#include "host/CpuTime.h"

namespace zilvar {

Renderer::Renderer(vst::AEffect& effect, int blockSize)
    : effect_(effect),
      blockSize_(std::max(1, blockSize)),
      inputCount_(std::max(0, effect.numInputs)),
      outputCount_(std::max(0, effect.numOutputs)),
      replacing_((effect.flags & vst::effFlagsCanReplacing) != 0 &&
                 effect.processReplacing != nullptr),
      // At least one channel each, so that a plug-in that peeks at channel 0 finds a buffer.
      inputBuffer_(static_cast<std::size_t>(std::max(1, inputCount_)) * blockSize_),
      outputBuffer_(static_cast<std::size_t>(std::max(1, outputCount_)) * blockSize_) {
    inputs_.assign(std::max(1, inputCount_), nullptr);
    outputs_.assign(std::max(1, outputCount_), nullptr);
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        inputs_[i] = inputBuffer_.data() + i * blockSize_;
    }
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        outputs_[i] = outputBuffer_.data() + i * blockSize_;
    }
}

vst::VstEvent** Renderer::eventSlots() {
    return reinterpret_cast<vst::VstEvent**>(eventsBlock_.get() + offsetof(vst::VstEvents, events));
}

void Renderer::prepareEvents(const std::vector<RenderEvent>& events, std::int64_t totalFrames) {
    std::size_t most = 0;
    std::size_t inBlock = 0;
    std::int64_t block = -1;
    for (const RenderEvent& e : events) {
        if (e.frame >= totalFrames) break;
        const std::int64_t b = std::max<std::int64_t>(0, e.frame) / blockSize_;
        inBlock = b == block ? inBlock + 1 : 1;
        block = b;
        most = std::max(most, inBlock);
    }
    // The record declares two slots; the host provides as many as it needs.
    const std::size_t slots = std::max<std::size_t>(2, most);
    midiEvents_.assign(std::max<std::size_t>(1, most), vst::VstMidiEvent{});
    eventsBlock_.reset(
        new std::byte[offsetof(vst::VstEvents, events) + slots * sizeof(vst::VstEvent*)]());
    new (eventsBlock_.get()) vst::VstEvents{};
}

RenderStats Renderer::render(std::vector<RenderEvent> events, std::int64_t totalFrames,
                             const BlockSink& sink, const Progress& progress) {
    std::stable_sort(events.begin(), events.end(),
                     [](const RenderEvent& a, const RenderEvent& b) { return a.frame < b.frame; });
    prepareEvents(events, totalFrames);
    auto* head = reinterpret_cast<vst::VstEvents*>(eventsBlock_.get());
    vst::VstEvent** slots = eventSlots();

    RenderStats stats;
    std::size_t next = 0;
    // The clock is read only around the whole loop: reading a CPU clock is a system call, and two
    // per block would be a visible part of what a light plug-in costs.
    const double cpuStart = processCpuSeconds();
    for (std::int64_t start = 0; start < totalFrames; start += blockSize_) {
        const int frames =
            static_cast<int>(std::min<std::int64_t>(blockSize_, totalFrames - start));
        int count = 0;
        for (; next < events.size() && events[next].frame < start + frames; ++next, ++count) {
            vst::VstMidiEvent& m = midiEvents_[count];
            m = vst::VstMidiEvent{};
            m.type = vst::kVstMidiType;
            m.byteSize = 24;
            m.deltaFrames =
                static_cast<vst::int32>(std::max<std::int64_t>(0, events[next].frame - start));
            for (int i = 0; i < 3; ++i) {
                m.midiData[i] = static_cast<char>(events[next].bytes[i]);
            }
            slots[count] = reinterpret_cast<vst::VstEvent*>(&m);
        }
        std::fill(inputBuffer_.begin(), inputBuffer_.end(), 0.0f);
        std::fill(outputBuffer_.begin(), outputBuffer_.end(), 0.0f);

        if (count > 0) {
            head->numEvents = count;
            effect_.dispatcher(&effect_, vst::effProcessEvents, 0, 0, head, 0.0f);
        }
        if (replacing_) {
            effect_.processReplacing(&effect_, inputs_.data(), outputs_.data(), frames);
        } else if (effect_.process != nullptr) {
            effect_.process(&effect_, inputs_.data(), outputs_.data(), frames);
        }

        stats.frames += frames;
        stats.blocks += 1;
        stats.eventsSent += count;
        if (sink) sink(outputs_.data(), frames);
        if (progress) progress(start + frames, totalFrames);
    }
    stats.cpuSeconds = processCpuSeconds() - cpuStart;
    return stats;
}

}  // namespace zilvar
