#include "host/WavWriter.h"

#include <array>
#include <bit>
#include <cstring>

namespace zilvar {

namespace {
// Blocks are gathered into writes of this many frames: one system call per block would cost a
// light plug-in's render more than the plug-in itself.
constexpr std::size_t kBufferFrames = 16384;
// The RIFF sizes are 32-bit; what the samples may take leaves room for the header.
constexpr std::int64_t kMaxSampleBytes = 0xFFFFFFFFLL - 4096;
constexpr std::uint16_t kIeeeFloat = 3;
constexpr int kMaxChannels = 65535;

// The header has a fixed size, so it is built in place rather than grown.
struct HeaderBytes {
    std::array<unsigned char, WavWriter::kHeaderBytes> bytes{};
    std::size_t size = 0;

    void put16(std::uint32_t v) {
        bytes[size++] = static_cast<unsigned char>(v);
        bytes[size++] = static_cast<unsigned char>(v >> 8);
    }
    void put32(std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    }
    void putTag(const char (&tag)[5]) {
        for (int i = 0; i < 4; ++i)
            bytes[size++] = static_cast<unsigned char>(tag[i]);
    }
};
}  // namespace

std::unique_ptr<WavWriter> WavWriter::create(ByteSink& sink, const std::string& name,
                                             int sampleRate, int channels, std::int64_t frames,
                                             std::string& error) {
    if (channels < 1 || channels > kMaxChannels || sampleRate < 1 || frames < 0) {
        error = "cannot write a WAV file with " + std::to_string(channels) + " channels at " +
                std::to_string(sampleRate) + " Hz";
        return nullptr;
    }
    const std::int64_t sampleBytes = frames * channels * static_cast<std::int64_t>(sizeof(float));
    if (sampleBytes > kMaxSampleBytes) {
        error = "cannot write " + name + ": " + std::to_string(frames) + " frames of " +
                std::to_string(channels) + " channels take " + std::to_string(sampleBytes) +
                " bytes, more than a WAV file holds (4 GiB)";
        return nullptr;
    }
    const auto dataBytes = static_cast<std::uint32_t>(sampleBytes);
    const auto frameBytes = static_cast<std::uint32_t>(channels * sizeof(float));
    HeaderBytes header;
    header.putTag("RIFF");
    header.put32(static_cast<std::uint32_t>(kHeaderBytes - 8) + dataBytes);
    header.putTag("WAVE");
    // A format other than integer PCM carries the size of its extension, here none.
    header.putTag("fmt ");
    header.put32(18);
    header.put16(kIeeeFloat);
    header.put16(static_cast<std::uint32_t>(channels));
    header.put32(static_cast<std::uint32_t>(sampleRate));
    header.put32(static_cast<std::uint32_t>(sampleRate) * frameBytes);
    header.put16(frameBytes);
    header.put16(32);
    header.put16(0);
    // And a count of its frames.
    header.putTag("fact");
    header.put32(4);
    header.put32(static_cast<std::uint32_t>(frames));
    header.putTag("data");
    header.put32(dataBytes);
    std::unique_ptr<WavWriter> writer(new WavWriter(sink, name, channels, frames));
    if (!sink.put(header.bytes.data(), header.size)) writer->failed_ = true;
    return writer;
}

WavWriter::WavWriter(ByteSink& sink, std::string name, int channels, std::int64_t frames)
    : sink_(sink), name_(std::move(name)), channels_(channels), announced_(frames) {
    interleaved_.reserve(kBufferFrames * static_cast<std::size_t>(channels_));
}

bool WavWriter::write(const float* const* channels, int frames) {
    if (failed_) return false;
    if (frames > announced_ - written_) {
        failed_ = true;
        why_ = "more frames than the " + std::to_string(announced_) + " announced for " + name_;
        return false;
    }
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels_; ++c) {
            interleaved_.push_back(channels[c][f]);
        }
        if (interleaved_.size() >= interleaved_.capacity()) flush();
    }
    written_ += frames;
    return !failed_;
}

void WavWriter::flush() {
    if (interleaved_.empty() || failed_) return;
    static_assert(std::endian::native == std::endian::little, "WAV samples are little-endian");
    if (!sink_.put(interleaved_.data(), interleaved_.size() * sizeof(float))) failed_ = true;
    interleaved_.clear();
}

bool WavWriter::finish(std::string& error) {
    flush();
    if (failed_) {
        error = !why_.empty() ? why_ : sink_.failure();
        return false;
    }
    if (written_ != announced_) {
        error = "writing " + name_ + " stopped after " + std::to_string(written_) + " of " +
                std::to_string(announced_) + " frames";
        failed_ = true;
        return false;
    }
    return true;
}

}  // namespace zilvar
