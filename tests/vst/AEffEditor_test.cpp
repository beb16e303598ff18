#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/vst/ProbeEffect.h"

namespace zilvar::testing {
namespace {

using Lines = std::vector<std::string>;

void* const kParent = reinterpret_cast<void*>(vst::intptr{0x2a00007});

TEST(EditorSlot, EditorMadeWithTheEffectTakesTheSlotAndSetsTheFlag) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    auto* editor = new ProbeEditor(&effect, log);
    EXPECT_EQ(effect.getEditor(), editor);
    EXPECT_EQ(editor->getEffect(), &effect);
    EXPECT_EQ(effect.getAeffect()->flags & vst::effFlagsHasEditor, vst::effFlagsHasEditor);
    EXPECT_TRUE(log.calls.empty()) << "placing the editor tells nobody and opens nothing";
}

TEST(EditorSlot, GetRectHandsOutTheEditorsRectangle) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    auto* editor = new ProbeEditor(&effect, log);
    vst::ERect* rect = nullptr;
    EXPECT_EQ(effect.dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_EQ(rect, &editor->rect);
    EXPECT_EQ(rect->bottom, 299);
    EXPECT_EQ(rect->right, 766);
    EXPECT_EQ(log.calls, Lines{"editor getRect"});
}

TEST(EditorSlot, GetRectWithoutARectangleAnswersZeroAndNull) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    new ProbeEditor(&effect, log, nullptr, false);
    vst::ERect stale{};
    vst::ERect* rect = &stale;
    EXPECT_EQ(effect.dispatch(vst::effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
}

TEST(EditorSlot, OpenIdleCloseReachTheEditor) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    auto* editor = new ProbeEditor(&effect, log);

    EXPECT_EQ(effect.dispatch(vst::effEditOpen, 0, 0, kParent), 1);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(editor->getSystemWindow(), kParent);
    effect.dispatch(vst::effEditIdle);
    effect.dispatch(vst::effEditClose);
    EXPECT_FALSE(editor->isOpen());

    std::ostringstream open;
    open << "editor open " << kParent;
    EXPECT_EQ(log.calls, (Lines{open.str(), "editor idle", "editor close"}));
}

// Hosts send idle before opening and close twice; neither may reach a window that is not there.
TEST(EditorSlot, IdleAndCloseOfAClosedEditorAreNotForwarded) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    new ProbeEditor(&effect, log);
    EXPECT_EQ(effect.dispatch(vst::effEditIdle), 0);
    EXPECT_EQ(effect.dispatch(vst::effEditClose), 0);
    EXPECT_TRUE(log.calls.empty());
}

TEST(EditorSlot, WithoutAnEditorTheEditorOpcodesAnswerZero) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    vst::ERect* rect = nullptr;
    EXPECT_EQ(effect.dispatch(vst::effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(effect.dispatch(vst::effEditOpen, 0, 0, kParent), 0);
    EXPECT_EQ(effect.dispatch(vst::effEditIdle), 0);
    EXPECT_EQ(effect.dispatch(vst::effEditClose), 0);
    EXPECT_EQ(effect.getAeffect()->flags & vst::effFlagsHasEditor, 0);
}

TEST(EditorSlot, TheEffectOwnsItsEditor) {
    CallLog log;
    bool first = false;
    bool second = false;
    {
        ProbeEffect effect(&recordingHost, log);
        new ProbeEditor(&effect, log, &first);
        auto* replacement = new ProbeEditor(&effect, log, &second);
        EXPECT_TRUE(first) << "a replaced editor is deleted";
        EXPECT_EQ(effect.getEditor(), replacement);

        effect.setEditor(nullptr);
        EXPECT_TRUE(second) << "clearing the slot deletes the editor";
        EXPECT_EQ(effect.getAeffect()->flags & vst::effFlagsHasEditor, 0);

        second = false;
        new ProbeEditor(&effect, log, &second);
    }
    EXPECT_TRUE(second) << "the effect's destruction deletes the editor";
}

TEST(EditorSlot, AnEditorDeletedElsewhereLeavesTheSlot) {
    CallLog log;
    ProbeEffect effect(&recordingHost, log);
    delete new ProbeEditor(&effect, log);
    EXPECT_EQ(effect.getEditor(), nullptr);
    EXPECT_EQ(effect.getAeffect()->flags & vst::effFlagsHasEditor, 0);
    vst::ERect* rect = nullptr;
    EXPECT_EQ(effect.dispatch(vst::effEditGetRect, 0, 0, &rect), 0);
}

// A host that closes the plug-in with its window still open must not leave the window behind.
TEST(EditorSlot, ClosingThePlugInClosesAnOpenEditorThenDeletesBoth) {
    CallLog log;
    bool effectGone = false;
    bool editorGone = false;
    auto* effect = new ProbeEffect(&recordingHost, log, &effectGone);
    new ProbeEditor(effect, log, &editorGone);
    vst::AEffect* record = effect->getAeffect();
    dispatch(record, vst::effEditOpen, 0, 0, kParent);
    log.calls.clear();

    EXPECT_EQ(dispatch(record, vst::effClose), 1);
    EXPECT_TRUE(effectGone);
    EXPECT_TRUE(editorGone);
    EXPECT_EQ(log.calls, (Lines{"editor close", "close"}));
}

}  // namespace
}  // namespace zilvar::testing
