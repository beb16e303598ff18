#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/RenderEvent.h"
#include "vst/VstAbi.h"

namespace zilvar {

struct RenderStats {
    std::int64_t frames = 0;
    std::int64_t blocks = 0;
    std::int64_t eventsSent = 0;
    // Process CPU time of the whole block loop: the plug-in's calls, delivering its events and
    // whatever the sink does with each block.
    double cpuSeconds = 0.0;
};

// Drives a resumed plug-in block by block with sample-accurate events: an event due at frame f is
// sent with effProcessEvents before the block that holds f, with deltaFrames = f minus the block's
// first frame. Uses processReplacing when the plug-in offers it, otherwise the accumulating process
// into cleared buffers. Every buffer is made up front; the block loop allocates nothing.
class Renderer {
  public:
    // One block's output, one pointer per plug-in output.
    using BlockSink = std::function<void(const float* const* channels, int frames)>;
    using Progress = std::function<void(std::int64_t framesDone, std::int64_t totalFrames)>;

    Renderer(vst::AEffect& effect, int blockSize);

    int channelCount() const { return outputCount_; }

    // Events before frame 0 go into the first block at offset 0; events at or after totalFrames are
    // not sent. Events at the same frame keep their order.
    RenderStats render(std::vector<RenderEvent> events, std::int64_t totalFrames,
                       const BlockSink& sink = {}, const Progress& progress = {});

  private:
    void prepareEvents(const std::vector<RenderEvent>& events, std::int64_t totalFrames);
    vst::VstEvent** eventSlots();

    vst::AEffect& effect_;
    int blockSize_;
    int inputCount_;
    int outputCount_;
    bool replacing_;
    std::vector<float> inputBuffer_;
    std::vector<float> outputBuffer_;
    std::vector<float*> inputs_;
    std::vector<float*> outputs_;
    std::vector<vst::VstMidiEvent> midiEvents_;
    std::unique_ptr<std::byte[]> eventsBlock_;  // a VstEvents head followed by its pointer slots
};

}  // namespace zilvar
