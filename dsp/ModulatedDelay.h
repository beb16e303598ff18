#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>

namespace zilvar {

// A pair of delay lines (left, right) read back at fractional delays that may change every
// sample, with linear interpolation and a one-pole low-pass (the damping) on each read. It has
// no feedback of its own: the caller writes whatever it wants to recirculate.
//
// Read positions are fixed point with a 12-bit fraction, in samples behind the sample written in
// the same call: position 0 reads that sample, 4096 the one before.
//
// The lines are allocated only at construction and in resize. When that fails the block keeps
// the lines it had (a one-sample pair before the first success), so process stays safe, and
// isAllocated() reports it.
class ModulatedDelay {
  public:
    static constexpr int32_t kFractionBits = 12;
    static constexpr int32_t kFractionSteps = 1 << kFractionBits;
    // 16M samples a line (64 MB each): far beyond any delay the effects can ask for, and small
    // enough that the length and every index stay positive int32 values.
    static constexpr int32_t kMaxLength = 1 << 24;

    ModulatedDelay();
    ModulatedDelay(int minLength, int rate);
    ~ModulatedDelay() = default;
    ModulatedDelay(const ModulatedDelay&) = delete;
    ModulatedDelay& operator=(const ModulatedDelay&) = delete;

    // The block with its lines, or null when the object or its lines cannot be obtained.
    static std::unique_ptr<ModulatedDelay> create(int minLength, int rate);

    // The length becomes the smallest power of two of at least minLength (1 for anything up to
    // 1). A new length gives new, silent lines; the same length keeps the contents. False when
    // minLength is above kMaxLength or the lines cannot be obtained; the old lines then stay.
    bool resize(int minLength);
    // Whether the last construction or resize got the lines it asked for.
    bool isAllocated() const { return allocated; }

    // Zeroes the damping states; the damping coefficients stay as they were computed.
    void setSampleRate(int rate);
    // One-pole low-pass cutoff of each read. A negative or non-numeric frequency, or a sample
    // rate that is not positive, would make the filter unstable or NaN for ever: such a call
    // changes nothing and returns false.
    bool setDampingLeft(double hz);
    bool setDampingRight(double hz);
    // Silences both lines and both damping states. The next sample is written at the end of the
    // line, as if the line had just wrapped.
    void clear();
    // The same silence without touching the lines' memory, which at 64K samples a line takes
    // longer than a whole block: what was written before reads as zero until it is written
    // again.
    void forget() {
        dampStateL = 0.0f;
        dampStateR = 0.0f;
        writeIndex = indexMask;
        written = 0;
    }
    // `frames` calls of process with silent input, when the lines read as zeros everywhere and
    // the damping holds nothing: only zeros are written.
    void writeSilence(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            bufferL[writeIndex] = 0.0f;
            bufferR[writeIndex] = 0.0f;
            writeIndex = (writeIndex + 1) & indexMask;
        }
        written = std::min(length, written + frames);
    }

    void process(float inL, float inR, uint32_t posL, uint32_t posR, float& outL, float& outR) {
        Run run(*this);
        run.process(inL, inR, posL, posR, outL, outR);
        run.storeTo(*this);
    }

    // process for a loop over many frames: the lines' state is copied in at the start and
    // stored back with storeTo, so that the damping and the write position stay in registers
    // rather than going through memory at every frame (a write to a line could be one of the
    // block's own floats, as far as the compiler can tell). Nothing else may use the block
    // while a Run of it is open.
    class Run {
      public:
        explicit Run(const ModulatedDelay& d)
            : bufferL(d.bufferL),
              bufferR(d.bufferR),
              fracTable(d.fracTable.data()),
              length(d.length),
              indexMask(d.indexMask),
              fracMask(d.fracMask),
              writeIndex(d.writeIndex),
              written(d.written),
              dampStateL(d.dampStateL),
              dampStateR(d.dampStateR),
              dampInL(d.dampInL),
              dampCoefL(d.dampCoefL),
              dampInR(d.dampInR),
              dampCoefR(d.dampCoefR) {}

        void storeTo(ModulatedDelay& d) const {
            d.writeIndex = writeIndex;
            d.written = written;
            d.dampStateL = dampStateL;
            d.dampStateR = dampStateR;
        }

        // With kFull (only once full() holds) every sample of the lines has been written since
        // the last forget, which leaves the reads nothing to check.
        template <bool kFull = false>
        void process(float inL, float inR, uint32_t posL, uint32_t posR, float& outL, float& outR) {
            bufferL[writeIndex] = flush(inL);
            bufferR[writeIndex] = flush(inR);
            if (!kFull && written < length) ++written;
            const float tapL = read<kFull>(bufferL, posL);
            const float tapR = read<kFull>(bufferR, posR);
            outL = dampInL * tapL + dampCoefL * dampStateL;
            outR = dampCoefR * dampStateR + dampInR * tapR;
            dampStateL = flush(outL);
            dampStateR = flush(outR);
            writeIndex = (writeIndex + 1) & indexMask;
        }

        // Frames in a row, counting back from the newest write, that wrote zero into both lines,
        // after `frames` writes that followed `before` such frames: at most the line length.
        // What the writes left in the lines tells, so that the loop writing them counts nothing.
        int32_t silentAfter(int32_t frames, int32_t before) const {
            const auto mask = static_cast<uint32_t>(indexMask);
            auto at = static_cast<uint32_t>(writeIndex);
            const int32_t scanned = std::min(frames, length);
            for (int32_t k = 0; k < scanned; ++k) {
                at = (at - 1u) & mask;
                if (bufferL[at] != 0.0f || bufferR[at] != 0.0f) return k;
            }
            return std::min(length, before + frames);
        }

        int32_t lineLength() const { return length; }
        bool full() const { return written >= length; }

      private:
        template <bool kFull>
        float read(const float* line, uint32_t position) const {
            const uint32_t whole = position >> kFractionBits;
            const auto mask = static_cast<uint32_t>(indexMask);
            const uint32_t newer = (static_cast<uint32_t>(writeIndex) - whole) & mask;
            const uint32_t older = (newer - 1u) & mask;
            const auto fresh = static_cast<uint32_t>(written);
            const float a = kFull || (whole & mask) < fresh ? line[newer] : 0.0f;
            const float b = kFull || ((whole + 1u) & mask) < fresh ? line[older] : 0.0f;
            return a + (b - a) * fracTable[position & static_cast<uint32_t>(fracMask)];
        }

        float* bufferL;
        float* bufferR;
        const float* fracTable;
        int32_t length;
        int32_t indexMask;
        int32_t fracMask;
        int32_t writeIndex;
        int32_t written;
        float dampStateL;
        float dampStateR;
        float dampInL;
        float dampCoefL;
        float dampInR;
        float dampCoefR;
    };

    // Values below 2^-111 in magnitude (zero and subnormals included) become 0, so that a
    // decaying tail never reaches the slow subnormal range in the lines or the damping.
    static float flush(float v) {
        const uint32_t biasedExponent = (std::bit_cast<uint32_t>(v) >> 23) & 0xFFu;
        return biasedExponent >= 16u ? v : 0.0f;
    }

    float* bufferL = nullptr;
    float* bufferR = nullptr;
    int32_t length = 1;
    int32_t fracMask = kFractionSteps - 1;
    int32_t indexMask = 0;
    float dampStateL = 0.0f;
    float dampStateR = 0.0f;
    float dampInL = 1.0f;  // 1.0f - dampCoefL, formed in floats
    float dampCoefL = 0.0f;
    float dampInR = 1.0f;  // 1.0f - dampCoefR, formed in floats
    float dampCoefR = 0.0f;
    int32_t sampleRate = 44100;
    int32_t writeIndex = 0;
    // How many of the newest samples were written since the last forget (all of them after a
    // clear); older ones read as zero.
    int32_t written = 1;
    std::array<float, kFractionSteps> fracTable{};

  private:
    // Both lines in one block: bufferL is its first half, bufferR its second.
    std::unique_ptr<float[]> lines;
    // The one-sample pair used until lines are first obtained.
    std::array<float, 2> idleLine{};
    bool allocated = false;

    bool setDamping(double hz, float& in, float& coef) const;
};

}  // namespace zilvar
