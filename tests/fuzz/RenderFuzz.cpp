// What `zilvar-host render --midi` does with a MIDI file of any events, through our plug-in: the
// input chooses the events of one track (notes, velocity-0 releases, controllers, one-byte
// messages, pitch bends, tempo changes), which are written as a Standard MIDI File with running
// status wherever it applies (the reader's own fuzzer takes any bytes), read, planned at a rate,
// block size and tail of the input's choosing, rendered and written as WAV bytes, which are read
// back by libsndfile. The plan must hold every event inside
// the render, in time order, with every note and pedal let go; the plug-in must stay silent until
// the first note, give finite samples only, time every note to its frame whatever the block size
// and fall silent again in the tail; and the WAV must read back as exactly the samples rendered.
//
// One instance per rate lives for the whole run (making one builds its tables); each input starts
// it from its defaults with every note released and faded.

#include <fuzzer/FuzzedDataProvider.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ParamId.h"
#include "host/MidiFile.h"
#include "host/RenderPlan.h"
#include "host/Renderer.h"
#include "host/WavWriter.h"
#include "plugin/SynthPlugin.h"
#include "tests/host/MidiBuilder.h"

namespace {

constexpr int kRates[] = {44100, 48000, 96000};
// Long enough for a few notes, short enough for many inputs a second.
constexpr double kMaxMusicSeconds = 0.5;
constexpr double kMaxTailSeconds = 0.3;
// The amplitude envelope's release is 100 ms; the half-band filter and rounding add a little.
constexpr double kFadeSeconds = 0.12;
constexpr float kSilence = 1e-5f;

vst::intptr host(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

class MemorySink : public zilvar::ByteSink {
  public:
    bool put(const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + size);
        return true;
    }
    const std::string& failure() const override { return none_; }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

  private:
    std::vector<unsigned char> bytes_;
    std::string none_;
};

// libsndfile reading from memory.
struct MemoryFile {
    const std::vector<unsigned char>* bytes;
    sf_count_t at = 0;
};
sf_count_t memoryLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes->size());
}
sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const sf_count_t size = memoryLength(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : size;
    m->at = std::clamp<sf_count_t>(base + offset, 0, size);
    return m->at;
}
sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const sf_count_t n = std::min(count, memoryLength(user) - m->at);
    std::memcpy(out, m->bytes->data() + m->at, static_cast<std::size_t>(n));
    m->at += n;
    return n;
}
sf_count_t memoryWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t memoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->at;
}

vst::AEffect* instanceAt(std::size_t rateIndex) {
    static std::array<vst::AEffect*, std::size(kRates)> instances{};
    vst::AEffect*& e = instances[rateIndex];
    if (e == nullptr) {
        e = zilvar::createSynthPlugin(host);
        if (e == nullptr) std::abort();
        e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr,
                      static_cast<float>(kRates[rateIndex]));
        e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    return e;
}

// The plug-in's defaults, every note released and its sound faded: silence from the first frame.
void startAfresh(vst::AEffect* e, int rate, int blockSize) {
    e->dispatcher(e, vst::effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    e->dispatcher(e, vst::effSetProgram, 0, 0, nullptr, 0.0f);
    for (int id = 0; id < zilvar::kNumParams; ++id) {
        e->setParameter(e, id, zilvar::kParamDefaults[static_cast<std::size_t>(id)]);
    }
    zilvar::Renderer fade(*e, blockSize);
    const std::vector<zilvar::RenderEvent> allNotesOff = {{0, {0xB0, 123, 0}}};
    fade.render(allNotesOff, static_cast<std::int64_t>(std::ceil(kFadeSeconds * rate)));
}

// Every note and pedal the plan holds is let go by the end of the music, and nothing comes after.
void checkPlan(const zilvar::RenderPlan& plan) {
    std::array<std::array<int, 128>, 16> held{};
    std::array<bool, 16> pedal{};
    for (std::size_t i = 0; i < plan.events.size(); ++i) {
        const zilvar::RenderEvent& e = plan.events[i];
        if (e.frame < 0 || e.frame >= plan.totalFrames || e.frame > plan.musicFrames) std::abort();
        if (i > 0 && e.frame < plan.events[i - 1].frame) std::abort();
        const int kind = e.bytes[0] & 0xF0;
        const int channel = e.bytes[0] & 0x0F;
        int& count = held[static_cast<std::size_t>(channel)][e.bytes[1] & 0x7F];
        if (kind == 0x90 && e.bytes[2] != 0) {
            ++count;
        } else if (kind == 0x80 || kind == 0x90) {
            count = std::max(0, count - 1);
        } else if (kind == 0xB0 && e.bytes[1] == 64) {
            pedal[static_cast<std::size_t>(channel)] = e.bytes[2] >= 64;
        }
    }
    for (std::size_t c = 0; c < 16; ++c) {
        if (pedal[c]) std::abort();
        for (const int count : held[c]) {
            if (count != 0) std::abort();
        }
    }
}

// The events the input chooses as one track's bytes, in running status where it applies.
zilvar::testing::MidiTrack trackOf(FuzzedDataProvider& input, int ticksPerQuarter) {
    zilvar::testing::MidiTrack track;
    std::uint8_t running = 0;
    while (input.remaining_bytes() > 0) {
        const auto delta = input.ConsumeIntegralInRange<std::uint32_t>(0, ticksPerQuarter);
        const auto channel = input.ConsumeIntegralInRange<std::uint8_t>(0, 2);
        const auto data = [&] { return input.ConsumeIntegralInRange<std::uint8_t>(0, 127); };
        const int kind = input.ConsumeIntegralInRange<int>(0, 9);
        if (kind == 9) {
            track.tempo(delta, input.ConsumeIntegralInRange<std::uint32_t>(100000, 2000000));
            continue;
        }
        // Notes on and off mostly, bass notes mostly, then controllers and the rest.
        static constexpr std::uint8_t kKinds[] = {0x90, 0x90, 0x90, 0x80, 0x80,
                                                  0xB0, 0xC0, 0xD0, 0xE0};
        const std::uint8_t status = static_cast<std::uint8_t>(kKinds[kind] | channel);
        std::vector<std::uint8_t> raw;
        if (status != running) raw.push_back(status);
        running = status;
        const bool note = kind <= 4;
        raw.push_back(note && input.ConsumeBool()
                          ? input.ConsumeIntegralInRange<std::uint8_t>(28, 52)
                          : data());
        if (status < 0xC0 || status >= 0xE0) raw.push_back(data());
        track.event(delta, raw);
    }
    return track;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto rateIndex = input.ConsumeIntegralInRange<std::size_t>(0, std::size(kRates) - 1);
    const int rate = kRates[rateIndex];
    const int blockSize = input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(1, 4096) : 512;
    const double tail = input.ConsumeFloatingPointInRange<double>(0.0, kMaxTailSeconds);
    const auto ticksPerQuarter = input.ConsumeIntegralInRange<std::uint16_t>(24, 960);
    const std::vector<std::uint8_t> midi =
        zilvar::testing::midiFile(0, ticksPerQuarter, {trackOf(input, ticksPerQuarter)});

    const zilvar::MidiReadResult read = zilvar::parseMidiFile(midi);
    if (!read.ok) std::abort();
    const double seconds = std::min(read.sequence.lengthSeconds, kMaxMusicSeconds);
    const zilvar::RenderPlan plan = zilvar::planSequence(read.sequence, rate, seconds, tail);
    if (plan.totalFrames <= 0) return 0;
    checkPlan(plan);

    vst::AEffect* const effect = instanceAt(rateIndex);
    startAfresh(effect, rate, blockSize);
    zilvar::Renderer renderer(*effect, blockSize);
    MemorySink sink;
    std::string error;
    const auto wav = zilvar::WavWriter::create(sink, "memory", rate, renderer.channelCount(),
                                               plan.totalFrames, error);
    if (!wav) std::abort();
    std::vector<float> rendered;
    rendered.reserve(static_cast<std::size_t>(plan.totalFrames) * 2);
    renderer.render(plan.events, plan.totalFrames, [&](const float* const* out, int frames) {
        wav->write(out, frames);
        for (int f = 0; f < frames; ++f) {
            rendered.push_back(out[0][f]);
            rendered.push_back(out[1][f]);
        }
    });
    if (!wav->finish(error)) std::abort();

    std::int64_t firstNoteOn = plan.totalFrames;
    for (const zilvar::RenderEvent& e : plan.events) {
        if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0) {
            firstNoteOn = e.frame;
            break;
        }
    }
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        if (!std::isfinite(rendered[i])) std::abort();
        const auto frame = static_cast<std::int64_t>(i / 2);
        if (frame < firstNoteOn && std::fabs(rendered[i]) > kSilence) std::abort();
    }
    // Past the music's end every note is released; once the release has run its course the tail
    // is silence.
    const auto fadeFrames = static_cast<std::int64_t>(std::ceil(kFadeSeconds * rate));
    for (std::int64_t f = plan.musicFrames + fadeFrames; f < plan.totalFrames; ++f) {
        const std::size_t i = static_cast<std::size_t>(f) * 2;
        if (std::fabs(rendered[i]) > kSilence || std::fabs(rendered[i + 1]) > kSilence) {
            std::abort();
        }
    }

    // Notes are timed to the frame whatever the blocks: the same notes in blocks of another size
    // sound the same, sample for sample. (A controller takes effect at the start of its block.)
    const bool notesOnly = std::all_of(plan.events.begin(), plan.events.end(),
                                       [](const auto& e) { return (e.bytes[0] & 0xE0) == 0x80; });
    const auto renderAgain = [&](int otherSize, std::int64_t frames) {
        startAfresh(effect, rate, otherSize);
        zilvar::Renderer other(*effect, otherSize);
        std::size_t at = 0;
        other.render(plan.events, frames, [&](const float* const* out, int n) {
            for (int f = 0; f < n; ++f, at += 2) {
                if (std::bit_cast<std::uint32_t>(out[0][f]) !=
                        std::bit_cast<std::uint32_t>(rendered[at]) ||
                    std::bit_cast<std::uint32_t>(out[1][f]) !=
                        std::bit_cast<std::uint32_t>(rendered[at + 1])) {
                    std::abort();
                }
            }
        });
    };
    if (notesOnly) {
        renderAgain(blockSize == 512 ? 97 : 512, plan.totalFrames);
        // In blocks of one frame every event comes at offset 0 of its own frame, which no
        // arithmetic of offsets can shift: the first note starts on exactly the same frame.
        const std::int64_t through = std::min(plan.totalFrames, firstNoteOn + 256);
        if (through <= 4096) renderAgain(1, through);
    }

    // The WAV bytes, read back by a reader of their own.
    MemoryFile file{&sink.bytes()};
    SF_VIRTUAL_IO io{&memoryLength, &memorySeek, &memoryRead, &memoryWrite, &memoryTell};
    SF_INFO info{};
    SNDFILE* back = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (back == nullptr) std::abort();
    if (info.samplerate != rate || info.channels != 2 || info.frames != plan.totalFrames ||
        (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) {
        std::abort();
    }
    std::vector<float> samples(rendered.size());
    if (sf_readf_float(back, samples.data(), info.frames) != info.frames) std::abort();
    sf_close(back);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(samples[i]) != std::bit_cast<std::uint32_t>(rendered[i])) {
            std::abort();
        }
    }
    return 0;
}
