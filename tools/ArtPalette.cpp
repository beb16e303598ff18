#include "tools/ArtPalette.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace zilvar::artgen {

namespace {

struct Entry {
    int c[3];
    double weight;
};

int channel(std::uint32_t rgb, int k) {
    return static_cast<int>((rgb >> (16 - 8 * k)) & 0xFF);
}

// Green counts most, blue least, roughly as the eye weighs them.
constexpr int kChannelWeight[3] = {3, 4, 2};

long distance(std::uint32_t a, std::uint32_t b) {
    long d = 0;
    for (int k = 0; k < 3; ++k) {
        const long e = channel(a, k) - channel(b, k);
        d += kChannelWeight[k] * e * e;
    }
    return d;
}

std::uint32_t weightedMean(const std::vector<Entry>& entries, std::size_t begin, std::size_t end) {
    double sum[3] = {0, 0, 0}, total = 0;
    for (std::size_t i = begin; i < end; ++i) {
        for (int k = 0; k < 3; ++k)
            sum[k] += entries[i].c[k] * entries[i].weight;
        total += entries[i].weight;
    }
    std::uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) {
        rgb = (rgb << 8) | static_cast<std::uint32_t>(std::lround(sum[k] / total));
    }
    return rgb;
}

int nearest(std::uint32_t rgb, const Palette& palette, int count) {
    int best = 0;
    long bestDistance = distance(rgb, palette[0]);
    for (int i = 1; i < count && bestDistance > 0; ++i) {
        const long d = distance(rgb, palette[static_cast<std::size_t>(i)]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

Palette buildSharedPalette(const std::vector<const Image*>& images,
                           const std::vector<std::uint32_t>& exact) {
    std::map<std::uint32_t, long> histogram;  // ordered, so that everything below is repeatable
    for (const Image* image : images) {
        for (std::uint32_t p : image->pixels)
            ++histogram[p];
    }
    Palette palette{};
    int used = 0;
    for (std::uint32_t c : exact) {
        if (std::find(palette.begin(), palette.begin() + used, c) == palette.begin() + used) {
            palette[static_cast<std::size_t>(used++)] = c;
        }
    }
    const int fixedCount = used;

    // Colours the exact entries already show are left out of the cut. The weights grow slower
    // than the counts so that small bright details (LED glows, pointers) keep their own shades
    // against the large flat areas.
    std::vector<Entry> entries;
    for (const auto& [rgb, count] : histogram) {
        if (std::find(palette.begin(), palette.begin() + fixedCount, rgb) !=
            palette.begin() + fixedCount) {
            continue;
        }
        entries.push_back({{channel(rgb, 0), channel(rgb, 1), channel(rgb, 2)},
                           std::sqrt(static_cast<double>(count))});
    }

    struct Box {
        std::size_t begin, end;
    };
    std::vector<Box> boxes;
    if (!entries.empty()) boxes.push_back({0, entries.size()});
    const int wanted = 256 - fixedCount;
    while (static_cast<int>(boxes.size()) < wanted) {
        // Split the box with the most weighted spread along its widest channel.
        int bestBox = -1, bestChannel = 0;
        double bestScore = 0;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].end - boxes[b].begin < 2) continue;
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            double weight = 0;
            for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], entries[i].c[k]);
                    hi[k] = std::max(hi[k], entries[i].c[k]);
                }
                weight += entries[i].weight;
            }
            for (int k = 0; k < 3; ++k) {
                const double spread = (hi[k] - lo[k]) * std::sqrt(double(kChannelWeight[k]));
                const double score = spread * spread * weight;
                if (score > bestScore) {
                    bestScore = score;
                    bestBox = static_cast<int>(b);
                    bestChannel = k;
                }
            }
        }
        if (bestBox < 0) break;
        Box box = boxes[static_cast<std::size_t>(bestBox)];
        const int k = bestChannel;
        std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(box.begin),
                         entries.begin() + static_cast<std::ptrdiff_t>(box.end),
                         [k](const Entry& a, const Entry& b) { return a.c[k] < b.c[k]; });
        double total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i)
            total += entries[i].weight;
        double running = 0;
        std::size_t split = box.begin + 1;
        for (std::size_t i = box.begin; i < box.end - 1; ++i) {
            running += entries[i].weight;
            split = i + 1;
            if (running * 2 >= total) break;
        }
        boxes[static_cast<std::size_t>(bestBox)] = {box.begin, split};
        boxes.push_back({split, box.end});
    }
    for (const Box& box : boxes) {
        palette[static_cast<std::size_t>(used++)] = weightedMean(entries, box.begin, box.end);
    }

    // A few rounds of moving each free entry to the mean of the colours nearest to it.
    for (int round = 0; round < 4; ++round) {
        std::vector<double> sum(static_cast<std::size_t>(used) * 3, 0.0);
        std::vector<double> total(static_cast<std::size_t>(used), 0.0);
        for (const Entry& e : entries) {
            const std::uint32_t rgb = (static_cast<std::uint32_t>(e.c[0]) << 16) |
                                      (static_cast<std::uint32_t>(e.c[1]) << 8) |
                                      static_cast<std::uint32_t>(e.c[2]);
            const auto n = static_cast<std::size_t>(nearest(rgb, palette, used));
            for (int k = 0; k < 3; ++k)
                sum[n * 3 + static_cast<std::size_t>(k)] += e.c[k] * e.weight;
            total[n] += e.weight;
        }
        for (int i = fixedCount; i < used; ++i) {
            const auto n = static_cast<std::size_t>(i);
            if (total[n] <= 0) continue;
            std::uint32_t rgb = 0;
            for (int k = 0; k < 3; ++k) {
                rgb = (rgb << 8) | static_cast<std::uint32_t>(std::lround(
                                       sum[n * 3 + static_cast<std::size_t>(k)] / total[n]));
            }
            palette[n] = rgb;
        }
    }
    return palette;
}

IndexedImage quantise(const Image& image, const Palette& palette) {
    IndexedImage out{image.width, image.height, {}};
    out.indices.reserve(image.pixels.size());
    std::unordered_map<std::uint32_t, std::uint8_t> cache;
    for (std::uint32_t p : image.pixels) {
        auto it = cache.find(p);
        if (it == cache.end()) {
            it = cache.emplace(p, static_cast<std::uint8_t>(nearest(p, palette, 256))).first;
        }
        out.indices.push_back(it->second);
    }
    return out;
}

Image expand(const IndexedImage& image, const Palette& palette) {
    Image out(image.width, image.height);
    for (std::size_t i = 0; i < image.indices.size(); ++i)
        out.pixels[i] = palette[image.indices[i]];
    return out;
}

std::vector<unsigned char> encodeBmp(const IndexedImage& image, const Palette& palette) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(image.width) + 3u) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(image.height);
    const std::uint32_t dataOffset = 14 + 40 + 256 * 4;
    std::vector<unsigned char> out;
    const auto put16 = [&out](std::uint32_t v) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    };
    const auto put32 = [&put16](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    put32(dataOffset + pixelBytes);
    put32(0);
    put32(dataOffset);
    put32(40);
    put32(static_cast<std::uint32_t>(image.width));
    put32(static_cast<std::uint32_t>(image.height));  // positive: bottom-up
    put16(1);
    put16(8);
    put32(0);  // BI_RGB
    put32(pixelBytes);
    put32(2835);  // 72 dpi
    put32(2835);
    put32(256);
    put32(0);
    for (std::uint32_t c : palette) {
        out.push_back(static_cast<unsigned char>(c));
        out.push_back(static_cast<unsigned char>(c >> 8));
        out.push_back(static_cast<unsigned char>(c >> 16));
        out.push_back(0);
    }
    for (int y = image.height - 1; y >= 0; --y) {
        const std::uint8_t* row = image.indices.data() + static_cast<std::size_t>(y) * image.width;
        out.insert(out.end(), row, row + image.width);
        out.insert(out.end(), rowBytes - static_cast<std::uint32_t>(image.width), 0);
    }
    return out;
}

}  // namespace zilvar::artgen
