#pragma once

namespace zilvar::gui {

class CControl;
class CDrawContext;

// Told by a control whenever the user changed it.
class CControlListener {
  public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

}  // namespace zilvar::gui
