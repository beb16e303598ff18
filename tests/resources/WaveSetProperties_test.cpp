// The properties every stored wave set must have, measured on the data the library carries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "tests/resources/WaveSetData.h"

namespace zilvar::testing {
namespace {

constexpr int kFirstId = 101;
// Highest harmonic each level may hold (about 512 / 2^level; levels 7 and 8 "5 to 8", "3 or 4").
constexpr int kLimit[kNumLevels] = {512, 257, 129, 65, 33, 17, 9, 8, 4, 3};
// Far below anything the recipes hold, far above the float rounding of the samples (~1e-9).
constexpr double kAbsent = 1e-6;

double at(const std::array<double, kLevelSamples / 2 + 1>& a, int n) {
    return a[static_cast<std::size_t>(n)];
}

class WaveSets : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (int k = 0; k < kNumSets; ++k) {
            sets_[k] = loadWaveSet(kFirstId + k);
            ASSERT_EQ(sets_[k].size(), static_cast<std::size_t>(kNumLevels * kLevelSamples));
            for (int level = 0; level < kNumLevels; ++level) {
                spectra_[k][level] = spectrumOf(levelOf(k, level));
            }
        }
    }
    static const float* levelOf(int set, int level) {
        return sets_[set].data() + static_cast<std::size_t>(level * kLevelSamples);
    }
    static const LevelSpectrum& spectrum(int set, int level) { return spectra_[set][level]; }

    // Harmonic n of a level relative to its fundamental, over the same ratio on level 0: the
    // taper of that level, since every level holds the same spectrum before its band limit.
    static double taperOf(int set, int level, int n) {
        const LevelSpectrum& s = spectrum(set, level);
        const LevelSpectrum& s0 = spectrum(set, 0);
        return (at(s.amplitude, n) / at(s.amplitude, 1)) /
               (at(s0.amplitude, n) / at(s0.amplitude, 1));
    }

  private:
    static inline std::vector<float> sets_[kNumSets];
    static inline LevelSpectrum spectra_[kNumSets][kNumLevels];
};

TEST_F(WaveSets, EveryLevelPeaksAtExactlyFullScaleWithZeroMean) {
    for (int k = 0; k < kNumSets; ++k) {
        for (int level = 0; level < kNumLevels; ++level) {
            const float* s = levelOf(k, level);
            float peak = 0.0f;
            double sum = 0.0;
            for (int i = 0; i < kLevelSamples; ++i) {
                ASSERT_TRUE(std::isfinite(s[i]));
                peak = std::max(peak, std::fabs(s[i]));
                sum += s[i];
            }
            EXPECT_EQ(peak, kFullScale) << "set " << kFirstId + k << " level " << level;
            // Mean within 1e-3 of a full-scale unit (3e-8 of full scale): the float rounding
            // of the samples leaves at most 3e-5.
            EXPECT_LT(std::fabs(sum / kLevelSamples), 1e-3)
                << "set " << kFirstId + k << " level " << level;
        }
    }
}

// Harmonics 1..8 of level 0 (full scale 1.0), by resource 101..110.
constexpr double kListed[kNumSets][8] = {
    {0.64, 0.31, 0.19, 0.14, 0.10, 0.08, 0.06, 0.05},  // Saw 1
    {0.41, 0.69, 0.12, 0.06, 0.07, 0.18, 0.04, 0.02},  // Saw 2
    {0.17, 0.31, 0.06, 0.03, 0.05, 0.19, 0.08, 0.20},  // Saw 3
    {0.28, 0.14, 0.10, 0.08, 0.08, 0.09, 0.14, 0.39},  // Saw 4
    {0.29, 0.18, 0.10, 0.09, 0.05, 0.07, 0.05, 0.05},  // Saw 5
    {1.01, 0.00, 0.31, 0.00, 0.16, 0.00, 0.10, 0.00},  // Squ 1
    {0.45, 0.00, 0.33, 0.35, 0.17, 0.00, 0.04, 0.00},  // Squ 2
    {0.43, 0.00, 0.15, 0.00, 0.12, 0.00, 0.22, 0.28},  // Squ 3
    {0.46, 0.00, 0.15, 0.00, 0.09, 0.01, 0.13, 0.29},  // Squ 4
    {0.56, 0.03, 0.21, 0.01, 0.13, 0.00, 0.07, 0.02},  // Squ 5
};

TEST_F(WaveSets, LevelZeroHoldsTheListedHarmonicsAfterNormalisation) {
    for (int k = 0; k < kNumSets; ++k) {
        for (int n = 1; n <= 8; ++n) {
            EXPECT_NEAR(at(spectrum(k, 0).amplitude, n), kListed[k][n - 1], 0.02)
                << "set " << kFirstId + k << " harmonic " << n;
        }
    }
}

// What the harmonics above the 8th keep of each wave's kind.
struct Character {
    bool (*absent)(int n);   // harmonics that must stay silent
    bool oneSeries;          // all harmonics fall together from the 8th (else odd and even apart)
    bool evenWeakerThanOdd;  // "weak even harmonics"
};

bool none(int) {
    return false;
}
bool even(int n) {
    return n % 2 == 0;
}
bool secondSixthAndEighthFamily(int n) {
    return n % 4 == 2 || n % 8 == 0;
}

constexpr Character kCharacter[kNumSets] = {
    {none, true, false},                         // Saw 1: every harmonic, falling
    {none, true, false},                         // Saw 2
    {none, true, false},                         // Saw 3
    {none, true, false},                         // Saw 4
    {none, true, false},                         // Saw 5
    {even, false, false},                        // Squ 1: odd only
    {secondSixthAndEighthFamily, false, false},  // Squ 2: 2nd and 6th (and 8th) absent
    {even, false, false},                        // Squ 3: nearly odd-only, no even above 8
    {even, false, false},                        // Squ 4
    {none, false, true},                         // Squ 5: square with weak even harmonics
};

TEST_F(WaveSets, HarmonicsAboveTheEighthKeepEachWavesCharacter) {
    // Up to 200: below every level-0 taper, so this is the recipe's continuation itself.
    constexpr int kLast = 200;
    for (int k = 0; k < kNumSets; ++k) {
        const Character& character = kCharacter[k];
        const auto& a = spectrum(k, 0).amplitude;
        // Where each series continues from: the last listed harmonic heard in it.
        double previous[2] = {1.0, 1.0};
        for (int n = 1; n <= 8; ++n) {
            if (at(a, n) > kAbsent) previous[character.oneSeries ? 0 : n % 2] = at(a, n);
        }
        for (int n = 9; n <= kLast; ++n) {
            if (character.absent(n)) {
                EXPECT_LT(at(a, n), kAbsent) << "set " << kFirstId + k << " harmonic " << n;
                continue;
            }
            EXPECT_GT(at(a, n), kAbsent) << "set " << kFirstId + k << " harmonic " << n;
            double& last = previous[character.oneSeries ? 0 : n % 2];
            EXPECT_LE(at(a, n), last + 1e-7)
                << "set " << kFirstId + k << " harmonic " << n << " rises above its series";
            last = at(a, n);
            if (character.evenWeakerThanOdd && n % 2 == 0) {
                EXPECT_LT(at(a, n), at(a, n - 1)) << "set " << kFirstId + k << " harmonic " << n;
            }
        }
    }
}

TEST_F(WaveSets, NoLevelHoldsHarmonicsAboveItsLimit) {
    for (int k = 0; k < kNumSets; ++k) {
        for (int level = 0; level < kNumLevels; ++level) {
            const auto& a = spectrum(k, level).amplitude;
            double strongest = 0.0;
            for (int n = kLimit[level] + 1; n <= kLevelSamples / 2; ++n) {
                strongest = std::max(strongest, at(a, n));
            }
            EXPECT_LT(strongest, kAbsent) << "set " << kFirstId + k << " level " << level;
        }
    }
}

TEST_F(WaveSets, LevelsKeepTheirBodyAndTaperTheirTopGradually) {
    for (int k = 0; k < kNumSets; ++k) {
        for (int level = 1; level < kNumLevels; ++level) {
            const int limit = kLimit[level];
            double previous = 1.0;
            bool partial = false;
            for (int n = 1; n <= limit; ++n) {
                if (at(spectrum(k, 0).amplitude, n) < kAbsent) continue;  // absent in this wave
                const double gain = taperOf(k, level, n);
                if (n <= 0.35 * limit) {
                    EXPECT_NEAR(gain, 1.0, 0.01) << "set " << kFirstId + k << " level " << level
                                                 << " harmonic " << n << " dulled";
                }
                if (n >= 0.9 * limit) {
                    EXPECT_LT(gain, 0.5) << "set " << kFirstId + k << " level " << level
                                         << " harmonic " << n << " at full strength";
                }
                if (at(spectrum(k, level).amplitude, n) > kAbsent) {
                    EXPECT_LE(gain, previous + 0.01)
                        << "set " << kFirstId + k << " level " << level << " harmonic " << n;
                    previous = gain;
                }
                partial = partial || (gain > 0.02 && gain < 0.98);
            }
            // Levels 8 and 9 hold three harmonics: an odd-only wave has only its 3rd to taper.
            if (limit >= 8) {
                EXPECT_TRUE(partial)
                    << "set " << kFirstId + k << " level " << level << ": cut off, not tapered";
            }
        }
    }
}

TEST_F(WaveSets, LevelZeroTapersItsTopTenthToo) {
    // Its reference is the band at 40..50% of the limit, below the taper; the top tenth holds
    // 52 harmonics as that band does. A spectrum that merely falls like 1/n keeps about a
    // fifth of the reference's energy up there, so a twentieth means a real taper.
    for (int k = 0; k < kNumSets; ++k) {
        const auto& a = spectrum(k, 0).amplitude;
        double top = 0.0;
        double reference = 0.0;
        for (int n = 461; n <= 512; ++n) {
            top += at(a, n) * at(a, n);
        }
        for (int n = 205; n <= 256; ++n) {
            reference += at(a, n) * at(a, n);
        }
        EXPECT_LT(top, 0.05 * reference) << "set " << kFirstId + k;
    }
}

TEST_F(WaveSets, EveryLevelKeepsTheHarmonicPhasesOfLevelZero) {
    for (int k = 0; k < kNumSets; ++k) {
        for (int level = 1; level < kNumLevels; ++level) {
            for (int n = 1; n <= kLimit[level]; ++n) {
                // Only where the phase is well defined on both levels.
                if (at(spectrum(k, level).amplitude, n) < 1e-4 ||
                    at(spectrum(k, 0).amplitude, n) < 1e-4) {
                    continue;
                }
                double difference = at(spectrum(k, level).phase, n) - at(spectrum(k, 0).phase, n);
                difference = std::remainder(difference, 2.0 * std::numbers::pi);
                EXPECT_LT(std::fabs(difference), 1e-3)
                    << "set " << kFirstId + k << " level " << level << " harmonic " << n;
            }
        }
    }
}

}  // namespace
}  // namespace zilvar::testing
