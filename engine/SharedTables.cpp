#include "engine/SharedTables.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "dsp/FilterBank.h"
#include "dsp/ResultCode.h"
#include "engine/FilterDesigns.h"
#include "engine/StableFilterTable.h"
#include "platform/Resources.h"

namespace zilvar {

// Defined with the rest of the table arithmetic.
void buildToneTables(ToneTables& tables, const ToneTables::WaveSources& sources);

namespace shared {

namespace {

std::atomic<int> liveTones{0};
std::atomic<int> liveFilters{0};
std::atomic<long> builtFilters{0};

struct ToneDeleter {
    void operator()(const ToneTables* tables) const {
        delete tables;
        liveTones.fetch_sub(1, std::memory_order_relaxed);
    }
};

struct FilterDeleter {
    void operator()(const float* table) const {
        delete[] table;
        liveFilters.fetch_sub(1, std::memory_order_relaxed);
    }
};

// Built tables are handed out as shared pointers whose count block is separate from the table:
// the table goes with its last holder even while the cache still remembers it by a weak pointer.
std::shared_ptr<const ToneTables> buildTones(const ToneTables::WaveSources& sources) {
    std::unique_ptr<ToneTables> tables(new (std::nothrow) ToneTables);
    if (!tables) return nullptr;
    buildToneTables(*tables, sources);
    try {
        liveTones.fetch_add(1, std::memory_order_relaxed);
        return {tables.release(), ToneDeleter{}};
    } catch (const std::bad_alloc&) {
        return nullptr;  // the deleter has run
    }
}

bool isLibraryData(const ToneTables::WaveSources& sources) {
    for (int k = 0; k < ToneTables::kNumStoredWaveSets; ++k) {
        const std::span<const unsigned char> own = platform::findResource("RAW", 101 + k);
        if (sources[k].data() != own.data() || sources[k].size() != own.size()) return false;
    }
    return true;
}

bool sameDesign(const FilterDesign& a, const FilterDesign& b) {
    return a.minFreq == b.minFreq && a.maxFreq == b.maxFreq && a.freqSteps == b.freqSteps &&
           a.minQ == b.minQ && a.maxQ == b.maxQ && a.qCurve == b.qCurve && a.qSteps == b.qSteps;
}

// One table the cache knows of. Each has its own lock, so that an engine building the tables
// of one rate does not hold up another that only picks up those of a rate already built.
struct FilterSlot {
    int kind;
    int rate;
    FilterDesign design;
    std::mutex building;
    std::weak_ptr<const float[]> table;
};

std::shared_ptr<const float[]> buildFilter(int kind, const FilterDesign& design, int rate) {
    const int coefficients = kFilterEntrySize[kind];
    const std::size_t entries =
        static_cast<std::size_t>(design.qSteps) * static_cast<std::size_t>(design.freqSteps);
    if (entries > SIZE_MAX / sizeof(float) / static_cast<std::size_t>(coefficients)) {
        return nullptr;
    }
    std::unique_ptr<float[]> table(
        new (std::nothrow) float[entries * static_cast<std::size_t>(coefficients)]);
    if (!table) return nullptr;

    FilterBank scratch;
    const int code = kind == kFilter24db
                         ? scratch.buildLowpassTable(table.get(), design, rate)
                         : scratch.buildFeedbackLowpassTable(table.get(), design, rate);
    if (code != kOk) return nullptr;
    replaceUnstableFilterEntries(table.get(), design, coefficients);
    try {
        liveFilters.fetch_add(1, std::memory_order_relaxed);
        std::shared_ptr<const float[]> built(table.release(), FilterDeleter{});
        builtFilters.fetch_add(1, std::memory_order_relaxed);
        return built;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Function-local statics: constructed on first use whichever thread gets there first, and
// never touched by the audio path.
struct ToneCache {
    std::mutex mutex;
    std::weak_ptr<const ToneTables> tables;
};

ToneCache& toneCache() {
    static ToneCache cache;
    return cache;
}

struct FilterCache {
    std::mutex mutex;
    // A handful of keys (three kinds at the few usable rates); a slot stays once made.
    std::vector<std::unique_ptr<FilterSlot>> slots;
};

FilterCache& filterCache() {
    static FilterCache cache;
    return cache;
}

FilterSlot* findSlot(int kind, const FilterDesign& design, int rate) {
    FilterCache& cache = filterCache();
    const std::lock_guard lock(cache.mutex);
    for (const auto& slot : cache.slots) {
        if (slot->kind == kind && slot->rate == rate && sameDesign(slot->design, design)) {
            return slot.get();
        }
    }
    try {
        auto slot = std::make_unique<FilterSlot>();
        slot->kind = kind;
        slot->rate = rate;
        slot->design = design;
        cache.slots.push_back(std::move(slot));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return cache.slots.back().get();
}

// The table if it is alive, without building it; one being built is waited for.
std::shared_ptr<const float[]> builtTable(int kind, const FilterDesign& design, int rate) {
    if (kind < 0 || kind >= kNumFilterKinds || !isValidFilterDesign(design, rate)) {
        return nullptr;
    }
    FilterSlot* slot = findSlot(kind, design, rate);
    if (slot == nullptr) return nullptr;
    const std::lock_guard lock(slot->building);
    return slot->table.lock();
}

}  // namespace

std::shared_ptr<const ToneTables> toneTables(const ToneTables::WaveSources& sources) {
    if (!isLibraryData(sources)) return buildTones(sources);
    ToneCache& cache = toneCache();
    // Held while building: a second engine created meanwhile waits for the set rather than
    // building one of its own.
    const std::lock_guard lock(cache.mutex);
    if (auto tables = cache.tables.lock()) return tables;
    auto tables = buildTones(sources);
    cache.tables = tables;
    return tables;
}

std::shared_ptr<const float[]> filterTable(int kind, const FilterDesign& design, int rate) {
    if (kind < 0 || kind >= kNumFilterKinds || !isValidFilterDesign(design, rate)) {
        return nullptr;
    }
    FilterSlot* slot = findSlot(kind, design, rate);
    if (slot == nullptr) return nullptr;
    const std::lock_guard lock(slot->building);
    if (auto table = slot->table.lock()) return table;
    auto table = buildFilter(kind, design, rate);
    slot->table = table;
    return table;
}

std::array<std::shared_ptr<const float[]>, kNumFilterKinds> filterTables(
    const std::array<FilterDesign, kNumFilterKinds>& designs, int rate,
    const std::array<bool, kNumFilterKinds>& wanted) {
    std::array<std::shared_ptr<const float[]>, kNumFilterKinds> tables;
    std::array<bool, kNumFilterKinds> missing{};
    for (int kind = 0; kind < kNumFilterKinds; ++kind) {
        if (!wanted[kind]) continue;
        tables[kind] = builtTable(kind, designs[kind], rate);
        missing[kind] = !tables[kind];
    }
    std::array<std::thread, kNumFilterKinds> builders;
    int here = -1;  // one build stays on the calling thread
    for (int kind = 0; kind < kNumFilterKinds; ++kind) {
        if (!missing[kind]) continue;
        if (here < 0) {
            here = kind;
            continue;
        }
        try {
            builders[kind] = std::thread([&tables, &designs, kind, rate] {
                tables[kind] = filterTable(kind, designs[kind], rate);
            });
        } catch (const std::exception&) {
            // No thread to be had: built below, one after another.
        }
    }
    if (here >= 0) tables[here] = filterTable(here, designs[here], rate);
    for (int kind = 0; kind < kNumFilterKinds; ++kind) {
        if (builders[kind].joinable()) {
            builders[kind].join();
        } else if (missing[kind] && kind != here) {
            tables[kind] = filterTable(kind, designs[kind], rate);
        }
    }
    return tables;
}

int liveToneTables() {
    return liveTones.load(std::memory_order_relaxed);
}

int liveFilterTables() {
    return liveFilters.load(std::memory_order_relaxed);
}

long filterTablesBuilt() {
    return builtFilters.load(std::memory_order_relaxed);
}

}  // namespace shared
}  // namespace zilvar
