#pragma once

#include <span>
#include <string>
#include <vector>

namespace zilvar::bankgen {

// What tells the factory sounds apart and keeps them at one loudness: the peak and RMS over every
// sample of both channels, and the spectral centroid of the sum of the channels.
struct SoundFigures {
    double peakDb = 0.0;
    double rmsDb = 0.0;
    double centroidHz = 0.0;  // of the average magnitude spectrum; 0 for silence
};

// No two programs of the bank may measure alike on the demo: centroids within 3 % of each
// other, and peaks and RMS figures each within 0.5 dB.
bool measureAlike(const SoundFigures& a, const SoundFigures& b);

// What a program makes of one piece of material.
struct LevelFigures {
    double peakDb = 0.0;
    double truePeakDb = 0.0;
    double loudnessLufs = 0.0;
};

// What a program makes of one note held from the start of a render.
struct HeldNoteFigures {
    double dcBelowRmsDb = 0.0;  // the RMS over the held note less the largest offset in it
    double dropAt1sDb = 0.0;    // how far the level has fallen 1 s and 1.5 s into the note
    double dropAt1500msDb = 0.0;
};

// The rules the factory bank keeps: on every material no true peak above -1 dBTP; on every
// bass line integrated loudness within 3 LU across the bank; on held notes an offset at least
// 30 dB below the signal, and a program whose name promises a pluck or a stab 20 dB down 1 s
// into the note.
inline constexpr double kMaxTruePeakDb = -1.0;
inline constexpr double kMaxLoudnessSpreadLu = 3.0;
inline constexpr double kMinDcBelowRmsDb = 30.0;
inline constexpr double kMinShortDecayDb = 20.0;
bool namePromisesShortDecay(const std::string& name);

// Every way a bank breaks those rules, a line each, empty when it keeps them all. names holds
// the programs' names, in the order of the figures.
std::vector<std::string> brokenLevelRules(const std::string& material,
                                          const std::vector<LevelFigures>& figures,
                                          const std::vector<std::string>& names, bool bassLine);
std::vector<std::string> brokenHeldNoteRules(const std::vector<HeldNoteFigures>& figures,
                                             const std::vector<std::string>& names);
std::vector<std::string> programsAlike(const std::vector<SoundFigures>& figures,
                                       const std::vector<std::string>& names);

// interleaved holds frames of `channels` samples each.
SoundFigures measureSound(std::span<const float> interleaved, int channels, int sampleRate);
LevelFigures measureLevels(std::span<const float> interleaved, int channels, int sampleRate);
// The note sounds from frame 0 for heldSeconds.
HeldNoteFigures measureHeldNote(std::span<const float> interleaved, int channels, int sampleRate,
                                double heldSeconds);

}  // namespace zilvar::bankgen
