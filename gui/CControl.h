#pragma once

#include <cstdint>

#include "gui/CControlListener.h"
#include "gui/CView.h"

namespace zilvar::gui {

class CBitmap;

// A view with a value in vmin..vmax (0..1 throughout this editor), a tag that tells the
// listener which control spoke, and an optional bitmap. A control is dirty while its value
// differs from the one it was last drawn with, or when it was marked dirty.
class CControl : public CView {
  public:
    CControl(const CRect& size, CControlListener* listener, std::int32_t tag,
             CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float newValue) { value = newValue; }
    float getValue() const { return value; }
    void setMin(float minimum) { vmin = minimum; }
    void setMax(float maximum) { vmax = maximum; }
    float getMin() const { return vmin; }
    float getMax() const { return vmax; }
    void setDefaultValue(float newValue) { defaultValue = newValue; }
    float getDefaultValue() const { return defaultValue; }
    // Keeps the value within vmin..vmax.
    void bounceValue();

    std::int32_t getTag() const { return tag; }
    CControlListener* getListener() const { return listener; }
    CBitmap* getBackground() const { return background; }
    // The same picture at another density (the editor's scale changed): held in place of the
    // old one, which is let go.
    void setBackground(CBitmap* bitmap);

    // The user's edit begins and ends (the listener is told); a second begin before the end,
    // or an end without a begin, does nothing, so that every begin has exactly one end.
    void beginEdit();
    void endEdit();
    bool isEditing() const { return editing; }

    // A burst of wheel turns is one edit, from its first change to its end.
    void wheelEnded() override { endEdit(); }

    bool isDirty() const override;
    void setDirty(bool state = true) override;
    // Draws the control at once if it is dirty.
    void update(CDrawContext* context);

  protected:
    // Tells the listener, if there is one.
    void report(CDrawContext* context);
    // A change made by one click: reported inside an edit of its own, unless a gesture's edit
    // already runs.
    void reportEdit(CDrawContext* context);
    // A change made by the wheel: the edit opens with the burst's first change and stays open
    // until the burst ends.
    void reportWheel(CDrawContext* context);
    // The value the wheel moves to from the present one: notches of 1/stepsPerRange of the
    // range, within vmin..vmax.
    float wheelTarget(float notches, float stepsPerRange) const;

    float value = 0.0f;
    float vmin = 0.0f;
    float vmax = 1.0f;
    float defaultValue = 0.5f;

  private:
    CControlListener* listener;
    std::int32_t tag;
    CBitmap* background;
    float drawnValue = -1.0f;
    bool editing = false;
};

}  // namespace zilvar::gui
