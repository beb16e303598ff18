#pragma once

#include <cstdint>
#include <cstdio>

namespace zilvar {

// A one-line bar redrawn in place on a terminal; silent when disabled (output redirected), so logs
// and pipes get no carriage returns.
class ProgressBar {
  public:
    ProgressBar(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}
    ~ProgressBar() { finish(); }

    void update(std::int64_t done, std::int64_t total);
    void finish();

  private:
    std::FILE* stream_;
    bool enabled_;
    bool drawn_ = false;
    int lastPercent_ = -1;
};

}  // namespace zilvar
