#include <gtest/gtest.h>

#include "editor/StepSelector.h"
#include "tests/editor/EditorFixture.h"

namespace zilvar::testing {
namespace {

using gui::kAlt;
using gui::kControl;
using gui::kLButton;
using gui::kMButton;
using gui::kRButton;

class SelectorTest : public EditorTest {
  protected:
    void SetUp() override { open(); }
    void setSelector(int tag, float v) {
        set(tag, v);
        ASSERT_EQ(value(tag), v);
    }
};

TEST_F(SelectorTest, ClicksStepAndWrapBothWays) {
    struct Case {
        const char* name;
        float start;
        int buttons;
        float expected;
        int frame;
    };
    const Case cases[] = {
        {"left at the last wraps to the first", 1.0f, kLButton, 0.0f, 0},
        {"right at the first wraps to the last", 0.0f, kRButton, 1.0f, 10},
        {"left steps on", 0.3f, kLButton, 0.4f, 4},
        {"right steps back", 0.3f, kRButton, 0.2f, 2},
        {"alt left steps back", 0.3f, kLButton | kAlt, 0.2f, 2},
        {"control left picks the first", 0.7f, kLButton | kControl, 0.0f, 0},
    };
    for (const Case& c : cases) {
        setSelector(kVco1Wave, c.start);
        click(kVco1Wave, c.buttons);
        EXPECT_NEAR(value(kVco1Wave), c.expected, 1e-6) << c.name;
        EXPECT_NEAR(plugin->getParameter(kVco1Wave), c.expected, 1e-6) << c.name;
        EXPECT_EQ(shown(kVco1Wave), std::make_pair(markerOf(115), c.frame)) << c.name;
    }
}

TEST_F(SelectorTest, ElevenLeftClicksVisitEveryWaveAndComeBack) {
    setSelector(kVco1Wave, 0.0f);
    for (int press = 1; press <= 11; ++press) {
        click(kVco1Wave);
        EXPECT_EQ(shown(kVco1Wave).second, press % 11) << press;
        EXPECT_LE(host.automated.back().second, 1.0f) << press;
    }
    EXPECT_EQ(value(kVco1Wave), 0.0f);
}

TEST_F(SelectorTest, MiddleClickDoesNothing) {
    setSelector(kFxMode, 0.5f);
    const std::size_t before = host.automated.size();
    click(kFxMode, kMButton);
    EXPECT_EQ(value(kFxMode), 0.5f);
    EXPECT_EQ(host.automated.size(), before);
}

TEST_F(SelectorTest, StepButtonsWalkTheirSelectorAndWrap) {
    struct Case {
        int step;
        int selector;
        int options;
        int legend;
    };
    for (const Case c : {Case{layout::kTagStepVco1Wave, kVco1Wave, 11, 115},
                         Case{layout::kTagStepVco2Wave, kVco2Wave, 11, 115},
                         Case{layout::kTagStepMixType, kMixType, 3, 117},
                         Case{layout::kTagStepFxMode, kFxMode, 9, 116}}) {
        setSelector(c.selector, 0.0f);
        for (int press = 1; press <= c.options; ++press) {
            const int option = press % c.options;
            this->press(centre(c.step));
            EXPECT_EQ(shown(c.step), std::make_pair(markerOf(112), 1)) << "lit while held";
            release(centre(c.step));
            EXPECT_EQ(shown(c.step), std::make_pair(markerOf(112), 0));
            const float expected = static_cast<float>(option) / static_cast<float>(c.options - 1);
            EXPECT_NEAR(value(c.selector), expected, 1e-5) << c.step << " press " << press;
            EXPECT_NEAR(plugin->getParameter(c.selector), expected, 1e-5) << c.step;
            EXPECT_LE(plugin->getParameter(c.selector), 1.0f) << "the host sees 0..1 only";
            EXPECT_EQ(shown(c.selector), std::make_pair(markerOf(c.legend), option)) << c.step;
        }
    }
}

TEST_F(SelectorTest, StepPastTheLastOptionWrapsToTheFirst) {
    setSelector(kVco2Wave, 0.95f);
    click(layout::kTagStepVco2Wave);
    EXPECT_EQ(value(kVco2Wave), 0.0f);
    EXPECT_EQ(plugin->getParameter(kVco2Wave), 0.0f);
}

TEST_F(SelectorTest, StepButtonDraggedOffAndBackInStepsAgain) {
    setSelector(kMixType, 0.0f);
    const gui::CPoint on = centre(layout::kTagStepMixType);
    press(on);
    move({on.h + 100, on.v});
    move(on);  // inside again: the button reports 1 again
    release(on);
    EXPECT_EQ(value(kMixType), 1.0f);
}

}  // namespace
}  // namespace zilvar::testing
