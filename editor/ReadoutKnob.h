#pragma once

#include <cstdint>

#include "gui/CAnimKnob.h"

namespace zilvar {

class AudioEffect;
class ValueReadout;

// The knob of every continuous parameter. A drag turns it round its centre (circular mode), or
// follows the pointer's height, 100 pixels for the whole range, when Alt is held or linear mode
// is on; Shift makes a linear drag four times finer, also when pressed in the middle of one.
// Control plus left click, or a double-click, restores the default. The wheel turns it by 1/100 of
// its range a notch, 1/400 with Shift; a burst of turns is one edit. With the readout on, the
// shared readout box shows the parameter's display text beside the knob during the drag.
//
// A drag is a press, moves and a release, each handled as it arrives.
class ReadoutKnob : public gui::CAnimKnob {
  public:
    ReadoutKnob(const gui::CRect& size, gui::CControlListener* listener, std::int32_t tag,
                std::int32_t frames, std::int32_t frameHeight, gui::CBitmap* background,
                const gui::CPoint& offset, ValueReadout* readout, bool readoutOnRight,
                AudioEffect* plugin);

    void setShowReadout(bool state) { showReadout = state; }
    void setLinearMode(bool state) { linearMode = state; }
    bool getShowReadout() const { return showReadout; }
    bool getLinearMode() const { return linearMode; }
    // Beside the knob on the side the layout asked for, unless the box would leave the window.
    gui::CRect getReadoutRect() const;

    void mouse(gui::CDrawContext* context, gui::CPoint& where) override;
    void mouseMoved(gui::CDrawContext* context, gui::CPoint& where) override;
    void mouseUp(gui::CDrawContext* context, gui::CPoint& where) override;
    void modifiersChanged(gui::CDrawContext* context, gui::CPoint& where) override;
    bool onWheel(gui::CDrawContext* context, const gui::CPoint& where, float notches) override;

  private:
    // One step of the drag with the current event's buttons and pointer. A change of modifiers
    // happened at changedAt: the last place the pointer was seen for a motion that brings it,
    // the pointer itself for a key.
    void dragTo(gui::CDrawContext* context, const gui::CPoint& where, const gui::CPoint& changedAt);
    void updateReadout(gui::CDrawContext* context);

    bool showReadout = false;
    bool linearMode = false;
    gui::CRect readoutRect;
    gui::CRect otherSideRect;
    ValueReadout* readout;
    AudioEffect* plugin;

    // The drag in progress.
    bool dragging = false;
    bool linearDrag = false;
    std::int32_t lastButtons = 0;
    float entry = 0.0f;
    float coef = 0.0f;
    gui::CPoint first{};
    gui::CPoint last{};  // where the pointer was at the drag's last event
    float old = 0.0f;
    float middle = 0.0f;
};

}  // namespace zilvar
