// The editor command: the plug-in's editor in a window of the host's, idled as a desktop host
// idles it, optionally with audio running, the mouse driven through XTest and a picture of the
// window at the end.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/BackgroundAudio.h"
#include "host/EditorHostWindow.h"
#include "host/HostCommands.h"
#include "host/HostedPlugin.h"
#include "host/LoadedPlugin.h"
#include "host/OutputFile.h"
#include "host/PluginSettings.h"
#include "host/PngWriter.h"

namespace zilvar {

namespace {

// Desktop hosts idle editors 20 to 60 times a second; the editor's timing is judged at this rate.
constexpr int kIdlesPerSecond = 30;
// Without --seconds a screenshot waits for this many idles, time for any editor to draw itself.
constexpr int kScreenshotIdles = 30;
// Gestures start once the editor has had idles to draw itself and map its window.
constexpr int kIdlesBeforeGestures = 5;
// A drag moves at most this far between two idles: an even, hand-like speed of 240 pixels a
// second at the idle rate, and steps small enough that no control sees a jump.
constexpr int kDragStepPixels = 8;
// After each gesture the editor gets this many idles to react and redraw.
constexpr int kIdlesAfterGesture = 2;
// A rectangle larger than this is more likely garbage than an editor.
constexpr int kMaxEditorSide = 8192;
// The window size used while a plug-in does not tell its editor's before it is opened.
constexpr int kFallbackWidth = 400;
constexpr int kFallbackHeight = 300;

// Ctrl+C ends the editor the way closing its window does, so that the plug-in still gets its
// effEditClose and effClose.
std::atomic<bool> interrupted{false};
extern "C" void onInterrupt(int) {
    interrupted.store(true);
}

struct EditorSize {
    int width = 0;
    int height = 0;
    bool known() const { return width > 0 && height > 0; }
};

EditorSize askSize(HostedPlugin& plugin) {
    vst::ERect* rect = nullptr;
    if (plugin.dispatch(vst::effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr) return {};
    const EditorSize size{rect->right - rect->left, rect->bottom - rect->top};
    if (size.width > kMaxEditorSide || size.height > kMaxEditorSide) return {};
    return size;
}

// One thing done to the pointer just before an idle; a gesture is a run of them.
struct PointerStep {
    enum class Kind { kWait, kMove, kPress, kRelease };
    Kind kind = Kind::kWait;
    int x = 0;
    int y = 0;
    int modifiers = 0;  // pressed before a press, let go after a release
    // The gesture this step begins, to report it; else null.
    const PointerAction* started = nullptr;
};

std::vector<PointerStep> scriptOf(const std::vector<PointerAction>& actions) {
    using Kind = PointerStep::Kind;
    std::vector<PointerStep> steps;
    for (const PointerAction& a : actions) {
        steps.push_back({Kind::kMove, a.x, a.y, 0, &a});
        steps.push_back({Kind::kPress, a.x, a.y, a.modifiers, nullptr});
        int endX = a.x, endY = a.y;
        if (a.drag) {
            const int n =
                std::max(1, (std::max(std::abs(a.dx), std::abs(a.dy)) + kDragStepPixels - 1) /
                                kDragStepPixels);
            for (int i = 1; i <= n; ++i) {
                const int x =
                    a.x + static_cast<int>(std::lround(static_cast<double>(a.dx) * i / n));
                const int y =
                    a.y + static_cast<int>(std::lround(static_cast<double>(a.dy) * i / n));
                steps.push_back({Kind::kMove, x, y, 0, nullptr});
            }
            endX += a.dx;
            endY += a.dy;
        } else {
            // A click is held for an idle, as a finger holds a button.
            steps.push_back({Kind::kWait, 0, 0, 0, nullptr});
        }
        steps.push_back({Kind::kRelease, endX, endY, a.modifiers, nullptr});
        for (int i = 0; i < kIdlesAfterGesture; ++i)
            steps.push_back({Kind::kWait, 0, 0, 0, nullptr});
    }
    return steps;
}

std::string describe(const PointerAction& a) {
    char text[160];
    if (a.drag) {
        std::snprintf(text, sizeof(text), "drag      %d,%d to %d,%d", a.x, a.y, a.x + a.dx,
                      a.y + a.dy);
    } else {
        std::snprintf(text, sizeof(text), "click     %d,%d", a.x, a.y);
    }
    std::string line = text;
    const char* names[] = {"shift", "ctrl", "alt"};
    const int bits[] = {PointerAction::kShift, PointerAction::kControl, PointerAction::kAlt};
    std::string held;
    for (int i = 0; i < 3; ++i) {
        if ((a.modifiers & bits[i]) != 0)
            held += held.empty() ? names[i] : std::string("+") + names[i];
    }
    if (!held.empty()) line += " with " + held;
    return line;
}

void perform(EditorHostWindow& window, const PointerStep& step) {
    switch (step.kind) {
        case PointerStep::Kind::kWait:
            break;
        case PointerStep::Kind::kMove:
            window.movePointer(step.x, step.y);
            break;
        case PointerStep::Kind::kPress:
            window.setModifiers(step.modifiers, true);
            window.setLeftButton(true);
            break;
        case PointerStep::Kind::kRelease:
            window.setLeftButton(false);
            window.setModifiers(step.modifiers, false);
            break;
    }
}

std::vector<float> parameterValues(HostedPlugin& plugin) {
    std::vector<float> values;
    for (int i = 0; i < std::min(plugin.effect().numParams, 100000); ++i)
        values.push_back(plugin.getParameter(i));
    return values;
}

// What the user (or the gestures) did to the plug-in, in its own words.
void reportChanges(HostedPlugin& plugin, const std::vector<float>& before, std::ostream& out) {
    const std::vector<float> after = parameterValues(plugin);
    for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
        if (before[i] == after[i]) continue;
        const int index = static_cast<int>(i);
        std::string shown = plugin.paramDisplay(index);
        const std::string label = plugin.paramLabel(index);
        if (!label.empty()) shown += " " + label;
        char line[512];
        std::snprintf(line, sizeof(line), "changed   %d %s: %.4f -> %.4f (%s)\n", index,
                      plugin.paramName(index).c_str(), before[i], after[i], shown.c_str());
        out << line;
    }
}

}  // namespace

int runEditor(const HostOptions& options, std::ostream& standardOut, std::ostream& err) {
    std::string error;
    std::unique_ptr<OutputFile> picture;
    if (!options.screenshotPath.empty()) {
        if (!outputAllowed("--png", options.screenshotPath,
                           {{"plug-in library", options.library}, {"bank", options.bankPath}},
                           error)) {
            err << "zilvar-host: " << error << "\n";
            return kExitUsage;
        }
        picture = OutputFile::create(options.screenshotPath, error);
        if (!picture) {
            err << "zilvar-host: " << error << "\n";
            return kExitFailure;
        }
    }
    // With the picture on standard output the report goes beside the errors.
    std::ostream& out = picture && picture->toStandardOutput() ? err : standardOut;

    std::optional<Bank> bank;
    if (!readBank(options, bank, err)) return kExitFailure;
    std::string name;
    const auto hasEditor = [&](HostedPlugin& candidate) {
        name = candidate.effectName();
        if ((candidate.effect().flags & vst::effFlagsHasEditor) == 0) {
            err << "zilvar-host: \"" << name << "\" (" << options.library << ") has no editor\n";
            return false;
        }
        // --audio plays it as render does, so it is refused for what render refuses.
        return !options.audio || renderable(candidate, err);
    };
    LoadedPlugin loaded;
    if (!loadPlugin(options, bank, PluginStart{true, hasEditor}, loaded, err)) return kExitFailure;
    HostedPlugin* const plugin = loaded.plugin.get();
    vst::AEffect& e = plugin->effect();
    if (!applySettings(*plugin, options, err)) return kExitUsage;

    // Hosts ask before opening, and some plug-ins only know once the editor is open.
    EditorSize size = askSize(*plugin);
    auto window = EditorHostWindow::open(name.empty() ? options.library : name,
                                         size.known() ? size.width : kFallbackWidth,
                                         size.known() ? size.height : kFallbackHeight, error);
    if (!window) {
        err << "zilvar-host: cannot show the editor: " << error << "\n";
        return kExitFailure;
    }
    out << "plug-in   \"" << name << "\" from " << options.library << "\n" << std::flush;

    // Audio starts before the editor opens, as it does in a host that is already playing.
    std::unique_ptr<BackgroundAudio> audio;
    if (options.audio) {
        audio = std::make_unique<BackgroundAudio>(e, options.sampleRate, options.blockSize);
    }
    if (plugin->dispatch(vst::effEditOpen, 0, 0, window->parentHandle()) == 0) {
        err << "zilvar-host: \"" << name << "\" did not open its editor\n";
        return kExitFailure;
    }
    const EditorSize opened = askSize(*plugin);
    if (opened.known() && (opened.width != window->width() || opened.height != window->height())) {
        window->resize(opened.width, opened.height);
    }

    // Gestures are checked against the window they are made in.
    for (const PointerAction& a : options.pointer) {
        if (a.x >= window->width() || a.y >= window->height()) {
            err << "zilvar-host: " << (a.drag ? "--drag" : "--click") << " at " << a.x << "," << a.y
                << " is outside the editor's " << window->width() << " x " << window->height()
                << " window\n";
            plugin->dispatch(vst::effEditClose);
            return kExitUsage;
        }
    }
    const std::vector<PointerStep> script = scriptOf(options.pointer);
    if (!script.empty()) {
        if (!window->canDrivePointer()) {
            err << "zilvar-host: the X server has no XTEST extension, which --click and --drag "
                   "need\n";
            plugin->dispatch(vst::effEditClose);
            return kExitFailure;
        }
        window->rememberPointer();
        window->raise();
    }
    const std::vector<float> valuesAtOpen = parameterValues(*plugin);

    // No --seconds, no screenshot and no gestures: the editor stays until its window is closed.
    const bool untilClosed = !options.seconds && options.screenshotPath.empty() && script.empty();
    const long long scriptEnd =
        script.empty() ? 0 : kIdlesBeforeGestures + static_cast<long long>(script.size());
    // Gestures always run to their end, even past --seconds.
    const long long idles = std::max(
        scriptEnd, options.seconds ? std::max(1LL, std::llround(*options.seconds * kIdlesPerSecond))
                                   : kScreenshotIdles);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto tick = std::chrono::nanoseconds(1000000000LL / kIdlesPerSecond);
    long long done = 0;
    bool userClosed = false;
    interrupted.store(false);
    const auto earlierHandler = std::signal(SIGINT, &onInterrupt);
    // A program started to ignore Ctrl+C (in the background of a script) goes on ignoring it.
    if (earlierHandler == SIG_IGN) std::signal(SIGINT, SIG_IGN);
    while (untilClosed || done < idles) {
        if (interrupted.load()) {
            userClosed = true;
            break;
        }
        const long long scripted = done - kIdlesBeforeGestures;
        if (scripted >= 0 && scripted < static_cast<long long>(script.size())) {
            const PointerStep& step = script[static_cast<std::size_t>(scripted)];
            if (step.started != nullptr) out << describe(*step.started) << "\n" << std::flush;
            perform(*window, step);
        }
        plugin->dispatch(vst::effEditIdle);
        ++done;
        if (!window->pump()) {
            userClosed = true;
            break;
        }
        std::this_thread::sleep_until(start + done * tick);
    }
    // A gesture cut short by Ctrl+C leaves no button or key held down on the user's display.
    if (!script.empty()) {
        const long long scripted = done - kIdlesBeforeGestures;
        if (scripted > 0 && scripted < static_cast<long long>(script.size())) {
            window->setLeftButton(false);
            window->setModifiers(
                PointerAction::kShift | PointerAction::kControl | PointerAction::kAlt, false);
        }
        window->restorePointer();
    }
    std::signal(SIGINT, earlierHandler);
    const double openSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<std::uint32_t> pixels;
    bool captured = false;
    if (!options.screenshotPath.empty() && !userClosed) captured = window->capture(pixels);
    plugin->dispatch(vst::effEditClose);
    const std::int64_t audioFrames = audio ? audio->framesRendered() : 0;
    const std::int64_t nonFinite = audio ? audio->nonFiniteSamples() : 0;
    audio.reset();
    plugin->suspend();

    char line[256];
    std::snprintf(line, sizeof(line), "editor    %d x %d, %lld idles in %.2f s%s\n",
                  window->width(), window->height(), done, openSeconds,
                  userClosed ? ", closed by the user" : "");
    out << line;
    if (options.audio) {
        out << "audio     " << audioFrames << " frames rendered on a second thread meanwhile\n";
        if (nonFinite > 0) {
            out << "warning   the plug-in produced " << nonFinite
                << " samples that are not finite numbers\n";
        }
    }
    reportChanges(*plugin, valuesAtOpen, out);
    if (!options.screenshotPath.empty()) {
        if (!captured) {
            err << "zilvar-host: cannot read the window for " << options.screenshotPath
                << (userClosed ? " (it was closed)" : " (it is not wholly on the screen)") << "\n";
            return kExitFailure;
        }
        std::vector<unsigned char> png;
        // A failed write is reported by the commit.
        const bool encoded =
            encodePng(window->width(), window->height(), pixels.data(), png, error);
        if (encoded) picture->put(png.data(), png.size());
        if (!encoded || !picture->commit(error)) {
            err << "zilvar-host: " << error << "\n";
            return kExitFailure;
        }
        out << "wrote     " << picture->name() << ": " << window->width() << " x "
            << window->height() << " pixels\n";
    }
    return kExitOk;
}

}  // namespace zilvar
