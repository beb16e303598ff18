#pragma once

namespace zilvar::gui {

class CControl;
class CDrawContext;

// Told by a control whenever the user changed it, and when a user's edit of it begins and
// ends: a drag from its press to its release, a click that sets a value around that one change.
// Every change a user makes lies inside such a pair.
class CControlListener {
  public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
    virtual void controlBeginEdit(CControl* /*control*/) {}
    virtual void controlEndEdit(CControl* /*control*/) {}
};

}  // namespace zilvar::gui
