#include "host/WavWriter.h"

#include <sndfile.h>

namespace zilvar {

namespace {
// Blocks are gathered into writes of this many frames: one system call per block would cost a
// light plug-in's render more than the plug-in itself.
constexpr std::size_t kBufferFrames = 16384;
// The RIFF sizes are 32-bit; what the samples may take leaves room for every chunk the header
// holds (format, fact, a peak per channel).
constexpr std::int64_t kMaxSampleBytes = 0xFFFFFFFFLL - 4096;
}  // namespace

std::unique_ptr<WavWriter> WavWriter::create(const std::string& path, int sampleRate, int channels,
                                             std::int64_t frames, std::string& error) {
    const std::int64_t sampleBytes = frames * channels * static_cast<std::int64_t>(sizeof(float));
    if (sampleBytes > kMaxSampleBytes) {
        error = "cannot write " + path + ": " + std::to_string(frames) + " frames of " +
                std::to_string(channels) + " channels take " + std::to_string(sampleBytes) +
                " bytes, more than a WAV file holds (4 GiB)";
        return nullptr;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (sf_format_check(&info) == 0) {
        error = "cannot write a WAV file with " + std::to_string(channels) + " channels at " +
                std::to_string(sampleRate) + " Hz";
        return nullptr;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        error = "cannot create " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    return std::unique_ptr<WavWriter>(new WavWriter(file, path, channels));
}

WavWriter::WavWriter(void* file, std::string path, int channels)
    : file_(file), path_(std::move(path)), channels_(channels) {
    interleaved_.reserve(kBufferFrames * static_cast<std::size_t>(channels_));
}

WavWriter::~WavWriter() {
    std::string ignored;
    close(ignored);
}

bool WavWriter::write(const float* const* channels, int frames) {
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels_; ++c) {
            interleaved_.push_back(channels[c][f]);
        }
        if (interleaved_.size() >= interleaved_.capacity()) flush();
    }
    return !failed_;
}

void WavWriter::flush() {
    if (file_ == nullptr || interleaved_.empty()) return;
    auto* file = static_cast<SNDFILE*>(file_);
    const auto frames = static_cast<sf_count_t>(interleaved_.size() / channels_);
    if (sf_writef_float(file, interleaved_.data(), frames) != frames && !failed_) {
        failed_ = true;
        why_ = sf_strerror(file);
    }
    interleaved_.clear();
}

bool WavWriter::close(std::string& error) {
    if (file_ == nullptr) return !failed_;
    flush();
    const int status = sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
    if (failed_ || status != 0) {
        error = "writing " + path_ + " failed: " + (failed_ ? why_ : sf_error_number(status));
        failed_ = true;
        return false;
    }
    return true;
}

}  // namespace zilvar
