#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zilvar {

// A WAV file of 32-bit float samples, written block by block from one buffer per channel and
// gathered into large writes.
class WavWriter {
  public:
    // For `frames` frames at most. Null with a message in error when the file cannot be created,
    // or when that many frames would not fit the 32-bit sizes of a WAV file.
    static std::unique_ptr<WavWriter> create(const std::string& path, int sampleRate, int channels,
                                             std::int64_t frames, std::string& error);
    ~WavWriter();  // closes the file if close() was not called
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool write(const float* const* channels, int frames);
    // Finishes the header; false with a message when anything failed on the way.
    bool close(std::string& error);

  private:
    WavWriter(void* file, std::string path, int channels);
    void flush();

    void* file_;  // the libsndfile handle, kept out of this header
    std::string path_;
    int channels_;
    bool failed_ = false;
    std::string why_;
    std::vector<float> interleaved_;
};

}  // namespace zilvar
