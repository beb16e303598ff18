#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "dsp/TimedEvent.h"
#include "editor/EditorLayout.h"
#include "editor/Keyboard.h"
#include "gui/AEffGUIEditor.h"
#include "gui/CControlListener.h"
#include "platform/ThreadSeam.h"

namespace zilvar::gui {
class CBitmap;
class CControl;
class CView;
}  // namespace zilvar::gui

namespace zilvar {

class ProgramList;
class ProgramStrip;
class ZoomButton;
class SynthPlugin;
class ValueReadout;

// The plug-in's editor: the 766 x 299 panel with its 53 controls, made afresh at every open
// and destroyed at every close. Controls report to valueChanged, which passes changes to the
// plug-in as automation; the plug-in's notifications (setParameter, keyOn, keyOff) may come
// on any thread, the audio thread included, so they only store what changed, and the next
// idle moves the controls on the user-interface thread.
class SynthEditor : public gui::AEffGUIEditor, public gui::CControlListener {
  public:
    // Where the bitmaps come from: the bytes of the BITMAP resource of an id.
    using BitmapSource = std::function<std::span<const unsigned char>(int id)>;

    explicit SynthEditor(SynthPlugin& plugin);
    SynthEditor(SynthPlugin& plugin, const BitmapSource& bitmaps);
    ~SynthEditor() override;

    // False, with nothing left open, when the window system refuses the parent (an id that is no
    // window); with no window system at all the editor runs headless and answers true.
    bool open(void* parentWindow) override;
    void close() override;
    // The window's size at the scale in use: the host's word, else the desktop's, else 1x.
    bool getRect(vst::ERect** rect) override;
    // The host says the scale of the screen the window is on (0x41654373 'AeCs' through
    // effVendorSpecific): an open window is made again at that scale at the next idle, and the
    // host asked to resize it. False for a scale that is none.
    bool setContentScale(float scale) override;
    // The screen's scale from the window system (on Windows the window's DPI): after the
    // host's word, before the desktop's.
    void screenScaleChanged(double scale) override;
    double scale() const;
    // Applies what the notifications stored since the last idle.
    void update() override;
    // The strip follows the host's program changes and names as well.
    void idle() override;

    void setParameter(vst::int32 index, float value) override;
    void keyOn(int note) override;
    void keyOff(int note) override;

    void valueChanged(gui::CDrawContext* context, gui::CControl* control) override;
    // Tell the host when the user's edit of a parameter begins and ends; the keys, the about
    // screen and the two option buttons edit no parameter and say nothing.
    void controlBeginEdit(gui::CControl* control) override;
    void controlEndEdit(gui::CControl* control) override;
    // Draws again every control that the readout box, just erased, covered.
    void redrawUnderReadout(gui::CDrawContext* context, std::int32_t tag);
    void setKnobLinearMode(bool on);
    void setKnobReadout(bool on);

    // The program strip's actions: each a single selection of the plug-in's program that the
    // host's program display then follows; the factory sounds stored as a host's bank load
    // would. Load is false when the library holds no factory bank.
    void selectProgram(int program);
    void stepProgram(int by);
    void openProgramList();
    bool loadFactorySounds();
    // The text of the hint for a view where the pointer rests on it; empty for none.
    std::string hintFor(const gui::CView& view, const gui::CPoint& where) const;
    ProgramStrip* getProgramStrip() const { return programStrip; }
    ZoomButton* getZoomButton() const { return zoomButton; }
    // The zoom picked on the panel (0: AUTO), remembered in the user's settings; the window
    // follows at the next idle.
    void chooseZoom(int percent);
    ProgramList* getProgramList() const { return programList; }

    // The control of a tag while the window is open, else null.
    gui::CControl* control(std::int32_t tag) const;
    gui::CBitmap* bitmap(int id) const;
    bool getKnobLinearMode() const { return knobLinearMode; }
    bool getKnobReadout() const { return knobReadout; }
    float getGlideLedValue() const { return glideLedValue; }
    ValueReadout* getReadout() const { return readout.get(); }
    // For tests: set before the editor is opened.
    void setThreadSeam(const ThreadSeam& seam) { threadSeam = seam; }

  protected:
    // The keyboard's way into the engine's event queue; a full hand-over drops a note-on, never
    // a note-off.
    virtual void queueNoteEvent(const TimedEvent& event);
    // The window's new size after a change of scale (audioMasterSizeWindow on VST 2).
    virtual void askHostToResize(int width, int height);

  private:
    struct BitmapSet;
    static std::shared_ptr<BitmapSet> libraryBitmaps(const ThreadSeam& seam, double scale);
    void rescale();
    SynthEditor(SynthPlugin& plugin, std::shared_ptr<BitmapSet> pictures);

    void createControl(const layout::Row& row);
    void applyGlideLedRule();
    void stepSelector(std::int32_t stepTag);
    void applyPostedParameters();
    void followProgram();
    std::string parameterHint(std::int32_t index) const;

    std::array<gui::CControl*, layout::kNumTags> controls{};
    std::unique_ptr<ValueReadout> readout;
    // Owned by the frame; null while the window is closed.
    ProgramStrip* programStrip = nullptr;
    ProgramList* programList = nullptr;
    ZoomButton* zoomButton = nullptr;
    int zoomPercent = 0;
    // The plug-in's program stamp when the strip last read the program; none yet after an open.
    std::uint32_t shownProgramStamp = 0;
    bool programShown = false;
    // Owns the pictures in bitmaps; for the library's own pictures, taken at the first use
    // (on the user-interface thread), which is what lets `bitmap` fill them in.
    mutable std::shared_ptr<BitmapSet> bitmapSet;
    mutable std::array<gui::CBitmap*, layout::kNumBitmaps> bitmaps{};
    // The panel's size in the editor's own pixels.
    gui::CPoint logicalSize{};
    // Pictures given at construction are shown at 1x.
    bool ownPictures = false;
    double hostScale = 0.0;
    double screenScale = 0.0;
    mutable double desktop = -1.0;  // not asked yet
    double bitmapScale = 0.0;
    bool rescalePending = false;
    bool knobLinearMode = false;
    bool knobReadout = false;
    float glideLedValue = 0.0f;
    SynthPlugin& plugin;

    Keyboard keyboard;
    // Set while the window exists; the notifications look at it from their own threads.
    std::atomic<bool> windowOpen{false};
    // One bit per parameter whose control must take the plug-in's value again.
    std::atomic<std::uint32_t> postedParameters{0};
    ThreadSeam threadSeam;
};

}  // namespace zilvar
