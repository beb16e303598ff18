#include "editor/ProgramStrip.h"

#include <cstdio>
#include <utility>

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"
#include "gui/WindowClient.h"

namespace zilvar {

namespace {

// The legends. amber, which the name shares.
constexpr gui::CColor kNameInk{255, 184, 76, 0};

}  // namespace

ProgramStrip::ProgramStrip(const gui::CRect& stripSize, gui::CBitmap* panelPicture,
                           std::function<void(Action)> onAction)
    : CView(stripSize), panel(panelPicture), act(std::move(onAction)) {}

gui::CRect ProgramStrip::nameRect() const {
    return {size.left + kButtonWidth + kButtonGap, size.top, size.right - kButtonWidth - kButtonGap,
            size.bottom};
}

ProgramStrip::Part ProgramStrip::partAt(const gui::CPoint& where) const {
    if (!size.pointInside(where)) return Part::kNone;
    if (where.h < size.left + kButtonWidth) return Part::kPrevious;
    if (where.h >= size.right - kButtonWidth) return Part::kNext;
    if (nameRect().pointInside(where)) return Part::kName;
    return Part::kNone;  // the gaps
}

void ProgramStrip::show(int shown, const char* name) {
    char line[40];
    // Numbered from 1, as hosts number programs to their users.
    std::snprintf(line, sizeof line, "%02d %s", shown + 1, name != nullptr ? name : "");
    if (shown == program && text == line) return;
    program = shown;
    text = line;
    setDirty(true);
}

void ProgramStrip::draw(gui::CDrawContext* context) {
    // The box's inside, one pixel in from its outline, is the panel's again before the text.
    const gui::CRect box = nameRect();
    const gui::CRect inside{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    if (panel != nullptr) panel->draw(context, inside, {inside.left, inside.top});
    context->setFontColor(kNameInk);
    context->drawString(text.c_str(),
                        {inside.left + 2, inside.top, inside.right - 1, inside.bottom});
    setDirty(false);
}

void ProgramStrip::mouse(gui::CDrawContext* context, gui::CPoint& where) {
    if (!getMouseEnabled() || !act) return;
    if ((context->getMouseButtons() & gui::kLButton) == 0) return;
    switch (partAt(where)) {
        case Part::kPrevious:
            act(Action::kPrevious);
            break;
        case Part::kNext:
            act(Action::kNext);
            break;
        case Part::kName:
            act(Action::kList);
            break;
        case Part::kNone:
            break;
    }
}

}  // namespace zilvar
