#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zilvar {

// The host's own top-level X11 window that a plug-in's editor is embedded in, on a Display
// connection of the host's. Only the thread that made it may use it.
class EditorHostWindow {
  public:
    // Null with a message in error when there is no X display to open.
    static std::unique_ptr<EditorHostWindow> open(const std::string& title, int width, int height,
                                                  std::string& error);
    ~EditorHostWindow();
    EditorHostWindow(const EditorHostWindow&) = delete;
    EditorHostWindow& operator=(const EditorHostWindow&) = delete;

    // What effEditOpen passes: the window id as a pointer.
    void* parentHandle() const;
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Handles the window's pending events without waiting; false once the user has closed it.
    bool pump();

    // The display's own pointer and keyboard, driven through the XTest extension as if a user
    // moved them: the events go to whichever window is under the pointer, so the editor gets
    // them only while the host's window is uncovered. False (and nothing done) without XTest.
    bool canDrivePointer();
    // Raises the window, so that the pointer's events reach it rather than a window above.
    void raise();
    // x, y in the window's own coordinates, which may lie outside it.
    void movePointer(int x, int y);
    void setLeftButton(bool down);
    // modifiers: PointerAction::Modifier bits; false when the keyboard has no such key.
    bool setModifiers(int modifiers, bool down);
    // Where the pointer was when driving began, to leave it there again.
    void rememberPointer();
    void restorePointer();

    // What the screen shows in the window, the plug-in's child window included, as 0x00RRGGBB
    // rows. False when the window cannot be read (it is not shown, or not wholly on the screen).
    bool capture(std::vector<std::uint32_t>& pixels);

  private:
    struct Connection;
    EditorHostWindow(std::unique_ptr<Connection> connection, int width, int height);

    std::unique_ptr<Connection> connection_;
    int width_;
    int height_;
    bool closed_ = false;
    bool pointerSaved_ = false;
    int savedRootX_ = 0;
    int savedRootY_ = 0;
};

}  // namespace zilvar
