// Memory: what happens when it cannot be obtained, and that the audio path never asks for any.
// This program replaces the global allocation functions (on malloc and free, so that every new
// still meets its own delete): the engine and its blocks take their memory through the
// non-throwing forms, which a test can make fail at the n-th request, and every request is
// counted.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "dsp/ResultCode.h"
#include "engine/SynthEngine.h"

namespace {

// Atomic: the engine builds its filter tables on several threads at once, and so do the other
// tests of this program.
// -1: allocate normally; n >= 0: the non-throwing request after n more succeeds fails.
std::atomic<int> failCountdown{-1};
std::atomic<bool> failed{false};
std::atomic<long> requests{0};

void* allocate(std::size_t size) noexcept {
    ++requests;
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrFail(std::size_t size) noexcept {
    // Exactly one request takes the count from 0 to -1, however many race for it.
    int left = failCountdown.load();
    while (left >= 0 && !failCountdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) {
        failed = true;
        return nullptr;
    }
    return allocate(size);
}

void* allocateOrThrow(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

class FailingRequest {
  public:
    explicit FailingRequest(int n) {
        failed = false;
        failCountdown = n;
    }
    ~FailingRequest() { failCountdown = -1; }
    bool fired() const { return failed; }
};

}  // namespace

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrFail(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrFail(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace zilvar {
namespace {

// The shared tone tables (wave sets, LFO shapes, curves: built afresh, since no other engine
// holds them), the note queue's pool, the delay object and its lines.
TEST(EngineMemory, AnyBlockOfTheTablesMissingGivesNoMemory) {
    int requests = 0;
    for (;; ++requests) {
        auto engine = std::make_unique<SynthEngine>();
        const FailingRequest failing(requests);
        const int code = engine->initTables(44100);
        if (!failing.fired()) {
            EXPECT_EQ(code, kOk);
            break;
        }
        EXPECT_EQ(code, kNoMemory) << "request " << requests;
        EXPECT_NE(engine->initSampleRate(44100), kOk);
        EXPECT_FALSE(engine->ready);
    }
    EXPECT_EQ(requests, 4);
}

// Going from 44100 to 96000 Hz builds three filter tables and longer delay lines.
TEST(EngineMemory, RateChangeWithoutMemoryLeavesTheEngineSilentUntilARetry) {
    std::vector<int> codes;
    for (int request = 0;; ++request) {
        auto engine = std::make_unique<SynthEngine>();
        ASSERT_EQ(engine->initTables(44100), kOk);
        ASSERT_EQ(engine->initSampleRate(44100), kOk);
        int code = kOk;
        {
            const FailingRequest failing(request);
            code = engine->initSampleRate(96000);
            if (!failing.fired()) break;
        }
        codes.push_back(code);
        EXPECT_FALSE(engine->ready);
        EXPECT_EQ(engine->initSampleRate(96000), kOk);
        EXPECT_TRUE(engine->ready);
        EXPECT_EQ(engine->delay->length, 131072);
    }
    EXPECT_EQ(codes,
              (std::vector<int>{kBadFilterTable, kBadFilterTable, kBadFilterTable, kNoMemory}));
}

// Notes, parameter changes of every kind (mode and filter-type changes included) and rendering
// in all effects modes: none of it may take memory, since all of it can run on the audio thread.
TEST(EngineMemory, RenderingNotesAndParameterChangesAllocateNothing) {
    auto engine = std::make_unique<SynthEngine>();
    const long beforeInit = requests;
    ASSERT_EQ(engine->initTables(44100), kOk);
    ASSERT_EQ(engine->initSampleRate(44100), kOk);
    ASSERT_GE(requests - beforeInit, 4) << "the counter does not see the engine's requests";
    const long before = requests;
    float left = 0.0f;
    float right = 0.0f;
    int frame = 0;
    for (int mode = 0; mode < SynthEngine::kNumFxModes; ++mode) {
        engine->applyParameter(kFxMode, 0.0, mode);
        engine->applyParameter(kFxTime, 0.0, 2000 + mode);
        engine->applyParameter(kFxFeedback, 0.5, 0);
        engine->applyParameter(kLfo1Frq, mode % 2 ? 2.0 : 0.0, 0);
        engine->applyParameter(kVco1Trn, 0.0, 100 * mode);
        engine->voice.updateParameter(kVcfType, 0.0, mode % 3);
        engine->voice.updateParameter(kVco2Wave, 0.0, mode);
        engine->voice.updateParameter(kDecay, 0.0, 3000 + mode);
        engine->addEvent(TimedEvent::kNoteOn, 36 + mode, 0.0, 100, 10);
        engine->addEvent(TimedEvent::kNoteOn, 40 + mode, 0.0, 120, 2000);
        engine->addEvent(TimedEvent::kNoteOff, 40 + mode, 0.0, 0, 4000);
        engine->addEvent(TimedEvent::kNoteOff, 36 + mode, 0.0, 0, 5000);
        for (int i = 0; i < 6000; ++i) {
            engine->renderSample(frame, left, right);
            frame = (frame + 1) % 256;
        }
        engine->allNotesOff();
    }
    EXPECT_EQ(requests - before, 0);
}

}  // namespace
}  // namespace zilvar
