#pragma once

#include <cstdint>

#include "gui/CRect.h"

namespace zilvar::gui {

class CBitmap;

// Font ids. The editor has one font of its own, a 9-pixel pixel font, which every id draws.
enum CFont : std::int32_t {
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,
    kNormalFontSmall,
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont,
};

// Drawing into the frame's pixel buffer, clipped to the buffer, plus the state of the mouse
// event being handled (controls ask it for the buttons and the pointer, as they would ask a
// window). Every pixel written widens the changed rectangle that the window backend shows next.
class CDrawContext {
  public:
    CDrawContext(std::uint32_t* pixels, std::int32_t width, std::int32_t height);

    // The buffer's size in its own pixels.
    std::int32_t getWidth() const { return bufferWidth; }
    std::int32_t getHeight() const { return bufferHeight; }

    // Every coordinate the views give is in the editor's own (1x) pixels; the buffer holds
    // scale of its pixels for each of them, so that the views draw alike at any density.
    // Bitmaps are drawn at their own density (CBitmap::setLogicalSize), which the editor picks
    // to match.
    void setScale(double scale);
    double getScale() const { return scale; }
    // The same context over another buffer (the frame's, after a change of scale).
    void rebind(std::uint32_t* pixels, std::int32_t width, std::int32_t height);
    // A rectangle of the editor's pixels in the buffer's.
    CRect toDevice(const CRect& rect) const;

    void setFillColor(const CColor& color) { fillColor = color; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    void setFontColor(const CColor& color) { fontColor = color; }
    void setFont(std::int32_t fontId) { font = fontId; }

    // Fills from left + 1, top + 1 to right, bottom: the one-pixel outline drawn round the
    // same rectangle then closes it without overdraw.
    void fillRect(const CRect& rect);
    void moveTo(const CPoint& point) { pen = point; }
    // A line in the frame colour from the pen to point, both ends included; the pen moves on.
    void lineTo(const CPoint& point);
    // One line of text, left-aligned one pixel in from rect's left edge, centred vertically,
    // clipped to rect, on a transparent background.
    void drawString(const char* text, const CRect& rect);
    // Copies bitmap pixels into dest, taking the pixel at offset for dest's top-left corner.
    void copyBitmap(const CBitmap& bitmap, const CRect& dest, const CPoint& offset);
    void fillSolid(const CRect& rect, std::uint32_t rgb);

    // The mouse event being handled: buttons and modifiers (MouseButton bits) and the pointer.
    std::int32_t getMouseButtons() const { return mouseButtons; }
    void getMouseLocation(CPoint& point) const { point = mouseLocation; }
    void setMouseState(const CPoint& location, std::int32_t buttons) {
        mouseLocation = location;
        mouseButtons = buttons;
    }

    // The part of the buffer written since the last call, in the buffer's pixels; empty when
    // nothing was.
    CRect takeChangedRect();

  private:
    CRect clipped(const CRect& rect) const;
    void plot(std::int32_t x, std::int32_t y, std::uint32_t rgb);
    std::int32_t device(std::int32_t v) const;
    void fillDevice(const CRect& rect, std::uint32_t rgb);

    std::uint32_t* pixels;
    std::int32_t bufferWidth;
    std::int32_t bufferHeight;
    CColor fillColor{};
    CColor frameColor{};
    CColor fontColor{};
    std::int32_t font = kNormalFontVerySmall;
    CPoint pen{};
    CPoint mouseLocation{};
    std::int32_t mouseButtons = 0;
    CRect changed{};
    double scale = 1.0;
};

}  // namespace zilvar::gui
