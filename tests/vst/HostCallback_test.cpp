#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vst/ProbeEffect.h"

namespace zilvar::testing {
namespace {

using Lines = std::vector<std::string>;

struct HostCase {
    const char* name;
    vst::intptr hostAnswer;
    vst::intptr (*request)(ProbeEffect&);  // returns the helper's answer as a number
    Lines calls;
    vst::intptr result;
};

const HostCase kHostCases[] = {
    {"automation sets first, then tells the host",
     0,
     [](ProbeEffect& e) -> vst::intptr {
         e.setParameterAutomated(2, 0.25f);
         return 0;
     },
     {"setParameter 2 0.25", "host 0 2 0 0.25"},
     0},
    {"host version",
     2400,
     [](ProbeEffect& e) -> vst::intptr { return e.getMasterVersion(); },
     {"host 1 0 0 0"},
     2400},
    {"want MIDI",
     1,
     [](ProbeEffect& e) -> vst::intptr {
         e.wantEvents();
         return 0;
     },
     {"host 6 0 1 0"},
     0},
    {"begin edit",
     1,
     [](ProbeEffect& e) -> vst::intptr { return e.beginEdit(3); },
     {"host 43 3 0 0"},
     1},
    {"end edit",
     1,
     [](ProbeEffect& e) -> vst::intptr { return e.endEdit(3); },
     {"host 44 3 0 0"},
     1},
    {"size window: index width, value height",
     1,
     [](ProbeEffect& e) -> vst::intptr { return e.sizeWindow(766, 299); },
     {"host 15 766 299 0"},
     1},
    {"size window refused",
     0,
     [](ProbeEffect& e) -> vst::intptr { return e.sizeWindow(766, 299); },
     {"host 15 766 299 0"},
     0},
    {"host can do",
     -1,
     [](ProbeEffect& e) -> vst::intptr { return e.canHostDo("sizeWindow"); },
     {"host 37 0 0 0 sizeWindow"},
     -1},
    {"process level",
     2,
     [](ProbeEffect& e) -> vst::intptr { return e.getCurrentProcessLevel(); },
     {"host 23 0 0 0"},
     2},
    {"io changed",
     1,
     [](ProbeEffect& e) -> vst::intptr { return e.ioChanged(); },
     {"host 13 0 0 0"},
     1},
};

TEST(AudioEffectHost, EachRequestSendsItsOpcodeAndArguments) {
    for (const HostCase& c : kHostCases) {
        SCOPED_TRACE(c.name);
        CallLog log;
        log.hostAnswer = c.hostAnswer;
        ProbeEffect effect(&recordingHost, log);
        EXPECT_EQ(c.request(effect), c.result);
        EXPECT_EQ(log.calls, c.calls);
        EXPECT_EQ(log.hostSawEffect, effect.getAeffect()) << "the host is told which plug-in asks";
    }
}

TEST(AudioEffectHost, HostStringsComeBackInTheCallersBuffer) {
    CallLog log;
    log.hostAnswer = 1;
    log.hostText = "Tiny Host";
    ProbeEffect effect(&recordingHost, log);
    char text[vst::kVendorStringSize];
    EXPECT_TRUE(effect.getHostVendorString(text));
    EXPECT_STREQ(text, "Tiny Host");
    EXPECT_TRUE(effect.getHostProductString(text));
    EXPECT_EQ(log.calls, (Lines{"host 32 0 0 0", "host 33 0 0 0"}));
    EXPECT_FALSE(effect.getHostVendorString(nullptr));
}

// The plug-in can be built and driven without a host (a unit test, an offline tool).
TEST(AudioEffectHost, WithoutHostCallbackRequestsAnswerNothing) {
    CallLog log;
    ProbeEffect effect(nullptr, log);
    effect.setParameterAutomated(1, 0.5f);
    effect.wantEvents();
    EXPECT_EQ(effect.getMasterVersion(), 0);
    EXPECT_FALSE(effect.sizeWindow(10, 10));
    EXPECT_FALSE(effect.beginEdit(1));
    char text[vst::kVendorStringSize] = "stale";
    EXPECT_FALSE(effect.getHostVendorString(text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(log.calls, Lines{"setParameter 1 0.5"});
    EXPECT_EQ(effect.getParameter(1), 0.5f);
}

}  // namespace
}  // namespace zilvar::testing
