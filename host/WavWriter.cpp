#include "host/WavWriter.h"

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

void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putTag(std::vector<unsigned char>& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}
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
    std::vector<unsigned char> header;
    putTag(header, "RIFF");
    put32(header, static_cast<std::uint32_t>(kHeaderBytes - 8) + dataBytes);
    putTag(header, "WAVE");
    // A format other than integer PCM carries the size of its extension, here none.
    putTag(header, "fmt ");
    put32(header, 18);
    put16(header, kIeeeFloat);
    put16(header, static_cast<std::uint32_t>(channels));
    put32(header, static_cast<std::uint32_t>(sampleRate));
    put32(header, static_cast<std::uint32_t>(sampleRate) * frameBytes);
    put16(header, frameBytes);
    put16(header, 32);
    put16(header, 0);
    // And a count of its frames.
    putTag(header, "fact");
    put32(header, 4);
    put32(header, static_cast<std::uint32_t>(frames));
    putTag(header, "data");
    put32(header, dataBytes);
    std::unique_ptr<WavWriter> writer(new WavWriter(sink, name, channels, frames));
    if (!sink.put(header.data(), header.size())) writer->failed_ = true;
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
