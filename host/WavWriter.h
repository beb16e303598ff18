#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/OutputFile.h"

namespace zilvar {

// A WAV file of 32-bit float samples for a number of frames known from the start, written block
// by block from one buffer per channel and gathered into large writes. The header is written
// first, with its final sizes, and never revisited: the bytes stream through a pipe as well as
// into a file.
class WavWriter {
  public:
    // For exactly `frames` frames. Null with a message in error when the format cannot be written
    // or that many frames would not fit the 32-bit sizes of a WAV file; nothing has been written
    // then.
    static std::unique_ptr<WavWriter> create(ByteSink& sink, const std::string& name,
                                             int sampleRate, int channels, std::int64_t frames,
                                             std::string& error);
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False once anything failed: the sink, or more frames than announced.
    bool write(const float* const* channels, int frames);
    // Writes what is gathered; false with a message when anything failed on the way or fewer
    // frames came than the header announced.
    bool finish(std::string& error);

    // The bytes before the samples.
    static constexpr std::size_t kHeaderBytes = 58;

  private:
    WavWriter(ByteSink& sink, std::string name, int channels, std::int64_t frames);
    void flush();

    ByteSink& sink_;
    std::string name_;
    int channels_;
    std::int64_t announced_;
    std::int64_t written_ = 0;
    bool failed_ = false;
    std::string why_;
    std::vector<float> interleaved_;
};

}  // namespace zilvar
