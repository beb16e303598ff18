#include "editor/ProgramList.h"

#include <cstdio>
#include <utility>

#include "gui/CDrawContext.h"
#include "gui/CFrame.h"

namespace zilvar {

namespace {

constexpr int kColumns = ProgramList::kPrograms / ProgramList::kRows;
constexpr std::uint32_t kListFill = 0x141414;
constexpr gui::CColor kOutline{224, 138, 30, 0};
constexpr gui::CColor kInk{225, 225, 225, 0};
constexpr gui::CColor kCurrentInk{20, 20, 20, 0};
constexpr std::uint32_t kCurrentFill = 0xE08A1E;
constexpr gui::CColor kFactoryInk{255, 184, 76, 0};

void outline(gui::CDrawContext* context, const gui::CRect& r, const gui::CColor& color) {
    context->setFrameColor(color);
    context->moveTo({r.left, r.top});
    context->lineTo({r.right - 1, r.top});
    context->lineTo({r.right - 1, r.bottom - 1});
    context->lineTo({r.left, r.bottom - 1});
    context->lineTo({r.left, r.top});
}

}  // namespace

ProgramList::ProgramList(const gui::CPoint& topLeft, std::function<void(int)> onPick)
    : CView(gui::CRect{}),
      openSize{topLeft.h, topLeft.v, topLeft.h + 2 * kMargin + kColumns * kColumnWidth,
               topLeft.v + 3 * kMargin + kRows * kRowHeight + kFactoryHeight + kMargin},
      pick(std::move(onPick)) {
    // Closed, it takes no room and no click.
    setMouseEnabled(false);
}

gui::CRect ProgramList::entryRect(int entry) const {
    const gui::CRect& r = openSize;
    if (entry == kLoadFactory) {
        const int top = r.top + 2 * kMargin + kRows * kRowHeight;
        return {r.left + kMargin, top, r.right - kMargin, top + kFactoryHeight};
    }
    if (entry < 0 || entry >= kPrograms) return {};
    const int left = r.left + kMargin + (entry / kRows) * kColumnWidth;
    const int top = r.top + kMargin + (entry % kRows) * kRowHeight;
    return {left, top, left + kColumnWidth, top + kRowHeight};
}

int ProgramList::entryAt(const gui::CPoint& where) const {
    for (int entry = 0; entry <= kLoadFactory; ++entry) {
        if (entryRect(entry).pointInside(where)) return entry;
    }
    return kNothing;
}

void ProgramList::open(const std::array<std::string, kPrograms>& programNames, int shown) {
    names = programNames;
    current = shown;
    opened = true;
    size = openSize;
    setMouseEnabled(true);
    setDirty(true);
    if (gui::CFrame* frame = getFrame()) frame->setModalView(this);
}

void ProgramList::close() {
    if (!opened) return;
    opened = false;
    size = {};
    setMouseEnabled(false);
    // Taken off the window: the frame draws all of it again.
    if (gui::CFrame* frame = getFrame()) frame->setModalView(nullptr);
}

void ProgramList::draw(gui::CDrawContext* context) {
    setDirty(false);
    if (!opened) return;
    context->fillSolid(openSize, kListFill);
    outline(context, openSize, kOutline);
    for (int entry = 0; entry < kPrograms; ++entry) {
        const gui::CRect r = entryRect(entry);
        char line[40];
        std::snprintf(line, sizeof line, "%02d %s", entry + 1, names[entry].c_str());
        if (entry == current) {
            context->fillSolid({r.left, r.top, r.right - 2, r.bottom}, kCurrentFill);
            context->setFontColor(kCurrentInk);
        } else {
            context->setFontColor(kInk);
        }
        context->drawString(line, {r.left + 2, r.top, r.right - 2, r.bottom});
    }
    const gui::CRect factory = entryRect(kLoadFactory);
    outline(context, factory, kOutline);
    context->setFontColor(kFactoryInk);
    context->drawString(kFactoryText,
                        {factory.left + 4, factory.top + 1, factory.right - 1, factory.bottom - 1});
}

void ProgramList::mouse(gui::CDrawContext* context, gui::CPoint& where) {
    if (!opened) return;
    if ((context->getMouseButtons() & gui::kLButton) == 0) return;
    const int entry = openSize.pointInside(where) ? entryAt(where) : kNothing;
    // Inside the list but on no entry (a margin): the list stays.
    if (entry == kNothing && openSize.pointInside(where)) return;
    close();
    if (pick) pick(entry);
}

}  // namespace zilvar
