#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/RenderEvent.h"
#include "vst/VstAbi.h"

namespace zilvar {

// Plays the demo pattern through a resumed plug-in on a thread of its own, block by block at the
// pace of real time, and throws the sound away: what an audio thread does to a plug-in while its
// editor is open. The block loop allocates nothing and takes no lock.
class BackgroundAudio {
  public:
    BackgroundAudio(vst::AEffect& effect, int sampleRate, int blockSize);
    ~BackgroundAudio();  // stops after the block in progress
    BackgroundAudio(const BackgroundAudio&) = delete;
    BackgroundAudio& operator=(const BackgroundAudio&) = delete;

    std::int64_t framesRendered() const { return frames_.load(std::memory_order_relaxed); }
    // Samples that were not finite numbers, a sign of a render broken by the editor's calls.
    std::int64_t nonFiniteSamples() const { return nonFinite_.load(std::memory_order_relaxed); }

  private:
    void run();
    int sendEvents(std::int64_t loopFrame, int frames);

    vst::AEffect& effect_;
    int sampleRate_;
    int blockSize_;
    std::int64_t loopFrames_ = 1;
    std::vector<RenderEvent> events_;  // one loop of the pattern, in time order
    std::size_t nextEvent_ = 0;
    std::vector<float> buffer_;
    std::vector<float*> inputs_;
    std::vector<float*> outputs_;
    std::vector<vst::VstMidiEvent> midi_;
    std::vector<std::byte> eventsBlock_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> frames_{0};
    std::atomic<std::int64_t> nonFinite_{0};
    std::thread thread_;
};

}  // namespace zilvar
