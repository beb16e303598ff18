// zilvar-host editor run as a user runs it: on our plug-in, driven with the mouse, on other
// plug-ins, on one without an editor, with no display, and with options it does not take.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "editor/SynthEditor.h"
#include "engine/ParamId.h"
#include "gui/CFrame.h"
#include "plugin/SynthPlugin.h"
#include "tests/host/HostProcess.h"

namespace zilvar {
namespace {

using testing::HostRun;
using testing::runHost;
using testing::TempDir;

struct Png {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

std::uint32_t bigEndian(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Reads the 8-bit RGB, unfiltered PNGs the host writes; every chunk's CRC is checked, so a file
// that an image viewer would refuse is refused here too.
bool readPng(const std::string& path, Png& png, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (f.size() < 8 || !std::equal(signature, signature + 8, f.begin())) {
        why = "no PNG signature";
        return false;
    }
    std::vector<unsigned char> packed;
    bool ended = false;
    for (std::size_t at = 8; at + 12 <= f.size() && !ended;) {
        const std::uint32_t length = bigEndian(&f[at]);
        if (at + 12 + length > f.size()) break;
        const std::string type(reinterpret_cast<const char*>(&f[at + 4]), 4);
        const unsigned char* data = &f[at + 8];
        if (crc32(0L, &f[at + 4], length + 4) != bigEndian(data + length)) {
            why = "bad CRC in " + type;
            return false;
        }
        if (type == "IHDR") {
            png.width = static_cast<int>(bigEndian(data));
            png.height = static_cast<int>(bigEndian(data + 4));
            if (data[8] != 8 || data[9] != 2 || data[12] != 0) {
                why = "not 8-bit RGB without interlace";
                return false;
            }
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data, data + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (!ended || png.width <= 0 || png.height <= 0) {
        why = "no IHDR or IEND";
        return false;
    }
    const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(png.width);
    std::vector<unsigned char> raw(rowBytes * png.height);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK ||
        rawSize != raw.size()) {
        why = "image data does not inflate to the image's size";
        return false;
    }
    for (int y = 0; y < png.height; ++y) {
        const unsigned char* row = &raw[y * rowBytes];
        if (row[0] != 0) {
            why = "a row with a filter";
            return false;
        }
        for (int x = 0; x < png.width; ++x) {
            const unsigned char* p = row + 1 + 3 * x;
            png.pixels.push_back(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
        }
    }
    return true;
}

vst::intptr referenceHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

TEST(EditorCommand, WritesAScreenshotOfThePanelAsTheFrameDrawsIt) {
    TempDir dir;
    const std::string png = dir.file("editor.png");
    // No audio here: its notes would light keys the headless panel does not show.
    const HostRun run = runHost({"editor", ZILVAR_PLUGIN, "--seconds", "0.5", "--set",
                                 "VCF Cut=0.25", "--screenshot", png});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("editor    766 x 299, 15 idles"), std::string::npos) << run.out;
    EXPECT_EQ(run.lastLine(), "wrote     " + png + ": 766 x 299 pixels");

    Png shot;
    std::string why;
    ASSERT_TRUE(readPng(png, shot, why)) << why;
    ASSERT_EQ(shot.width, 766);
    ASSERT_EQ(shot.height, 299);

    auto* plugin = new SynthPlugin(&referenceHost);
    plugin->setParameter(kVcfCut, 0.25f);
    auto* editor = new SynthEditor(*plugin);
    ASSERT_TRUE(editor->open(nullptr));
    editor->idle();
    const gui::CFrame& frame = *editor->getFrame();
    const std::vector<std::uint32_t> reference(frame.pixels(), frame.pixels() + 766 * 299);
    editor->close();
    delete plugin;
    EXPECT_TRUE(shot.pixels == reference);
}

std::vector<std::uint32_t> headlessPanel(float vcfQ) {
    auto* plugin = new SynthPlugin(&referenceHost);
    plugin->setParameter(kVcfQ, vcfQ);
    auto* editor = new SynthEditor(*plugin);
    std::vector<std::uint32_t> pixels;
    if (editor->open(nullptr)) {
        editor->idle();
        const gui::CFrame& frame = *editor->getFrame();
        pixels.assign(frame.pixels(), frame.pixels() + 766 * 299);
        editor->close();
    }
    delete plugin;
    return pixels;
}

// The resonance knob (centre 408,68) starts at 0.5. A drag with Alt is linear: 100 pixels for the
// range, 400 with Shift too; Ctrl and a click give the knob its default. Each gesture shows in the
// parameter listed at the close and in the picture taken after it.
TEST(EditorCommand, ClicksAndDragsTurnTheKnobUnderThePointer) {
    const struct {
        std::vector<std::string> gestures;
        const char* change;
        float shown;
    } cases[] = {
        {{"--drag", "408,68,0,-30,alt"}, "changed   15 VCF Q: 0.5000 -> 0.8000 (80.0 %)", 0.8f},
        {{"--drag=408,68,0,40,shift,alt"}, "changed   15 VCF Q: 0.5000 -> 0.4000 (40.0 %)", 0.4f},
        // Gestures run in order: up to the top, then back to the default.
        {{"--drag", "408,68,0,-80,alt", "--click", "408,68,ctrl"},
         "changed   15 VCF Q: 0.5000 -> 0.0000 (0.0 %)",
         0.0f},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string png = dir.file("turned.png");
        std::vector<std::string> args = {"editor", ZILVAR_PLUGIN, "--png", png};
        args.insert(args.end(), c.gestures.begin(), c.gestures.end());
        const HostRun run = runHost(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(std::string(c.change) + "\n"), std::string::npos) << run.out;
        // Nothing else moved.
        EXPECT_EQ(run.out.find("changed "), run.out.rfind("changed ")) << run.out;
        Png shot;
        std::string why;
        ASSERT_TRUE(readPng(png, shot, why)) << why;
        EXPECT_TRUE(shot.pixels == headlessPanel(c.shown)) << c.change;
    }
}

// The host is a general one: the editors of the third-party synths installed here open in it,
// take clicks and drags, and draw something other than one flat colour into the picture.
TEST(EditorCommand, ShowsTheEditorsOfOtherPlugins) {
    // Under AddressSanitizer the peers' runs are checked for everything but leaks: amsynth's
    // library and the GL driver Nekobi loads leave allocations of their own behind at exit.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const bool hadOptions = asan != nullptr;
    const std::string asanBefore = hadOptions ? asan : "";
    setenv("ASAN_OPTIONS",
           (asanBefore.empty() ? "" : asanBefore + ":").append("detect_leaks=0").c_str(), 1);
    struct Restore {
        const std::string& value;
        bool had;
        ~Restore() {
            if (had) {
                setenv("ASAN_OPTIONS", value.c_str(), 1);
            } else {
                unsetenv("ASAN_OPTIONS");
            }
        }
    } restore{asanBefore, hadOptions};
    int tried = 0;
    for (const char* library : {"/usr/lib/vst/Nekobi-vst.so", "/usr/lib/vst/amsynth_vst.so"}) {
        if (access(library, R_OK) != 0) continue;
        ++tried;
        TempDir dir;
        const std::string png = dir.file("peer.png");
        const HostRun run =
            runHost({"editor", library, "--seconds", "0.5", "--screenshot", png, "--click",
                     "100,50", "--drag", "208,68,0,-40", "--click", "300,100,shift"});
        ASSERT_EQ(run.exitCode, 0) << library << ": " << run.err;
        // Nekobi's cutoff knob is under the drag.
        if (std::string(library).find("Nekobi") != std::string::npos) {
            EXPECT_NE(run.out.find("changed   2 Cutoff: 0.2500 -> "), std::string::npos) << run.out;
        }
        Png shot;
        std::string why;
        ASSERT_TRUE(readPng(png, shot, why)) << library << ": " << why;
        EXPECT_NE(run.out.find(std::to_string(shot.width) + " x " + std::to_string(shot.height)),
                  std::string::npos)
            << run.out;
        std::vector<std::uint32_t> colours = shot.pixels;
        std::sort(colours.begin(), colours.end());
        colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
        EXPECT_GT(colours.size(), 16u) << library << " drew nothing";
    }
    if (tried == 0) GTEST_SKIP() << "no third-party VST 2 synth with an editor installed";
}

TEST(EditorCommand, SaysSoWhenThePluginHasNoEditor) {
    const HostRun run = runHost({"editor", ZILVAR_TEST_SYNTH, "--seconds", "0.1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("has no editor"), std::string::npos) << run.err;
}

TEST(EditorCommand, SaysSoWhenThereIsNoDisplay) {
    const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    const HostRun run = runHost({"editor", ZILVAR_PLUGIN, "--seconds", "0.1"});
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no X display: DISPLAY is not set"), std::string::npos) << run.err;
}

// Without --seconds the editor stays until the user is done; Ctrl+C is one way to be done, and
// the plug-in is still closed properly.
TEST(EditorCommand, StaysOpenUntilInterruptedAndThenClosesCleanly) {
    TempDir dir;
    const std::string out = dir.file("out");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        execl(ZILVAR_HOST_EXE, ZILVAR_HOST_EXE, "editor", ZILVAR_PLUGIN, "--audio",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Long enough to be sure it did not stop by itself after the usual second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the editor closed by itself";
    kill(child, SIGINT);
    pid_t ended = 0;
    for (int i = 0; i < 500 && ended == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the editor did not stop on Ctrl+C";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string printed = testing::slurp(out);
    EXPECT_NE(printed.find(", closed by the user"), std::string::npos) << printed;
    EXPECT_NE(printed.find("frames rendered on a second thread meanwhile"), std::string::npos)
        << printed;
}

TEST(EditorCommand, RefusesWhatItDoesNotTake) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"editor", ZILVAR_PLUGIN, "--out", "x.wav"}, "unknown option for editor: --out"},
        {{"editor", ZILVAR_PLUGIN, "--tail", "1"}, "unknown option for editor: --tail"},
        {{"editor", ZILVAR_PLUGIN, "--audio=1"}, "--audio takes no value"},
        {{"editor", ZILVAR_PLUGIN, "--screenshot"}, "--screenshot needs a value"},
        {{"editor", ZILVAR_PLUGIN, "--png="}, "--png needs a value"},
        {{"editor", ZILVAR_PLUGIN, "--click", "10"}, "--click takes X,Y in pixels"},
        {{"editor", ZILVAR_PLUGIN, "--click", "-1,10"}, "--click takes X,Y in pixels"},
        {{"editor", ZILVAR_PLUGIN, "--click", "1,2,meta"}, "then optionally ,shift ,ctrl ,alt"},
        {{"editor", ZILVAR_PLUGIN, "--drag", "1,2,3"}, "--drag takes X,Y,DX,DY in pixels"},
        {{"editor", ZILVAR_PLUGIN, "--drag", "1,2,3,4x"}, "not '1,2,3,4x'"},
        {{"editor", ZILVAR_PLUGIN, "--drag", "10,10,0,-5", "--click", "766,10"},
         "--click at 766,10 is outside the editor's 766 x 299 window"},
        {{"editor", ZILVAR_PLUGIN, "--seconds", "0"}, "--seconds takes a number of seconds"},
        // Found out once the plug-in is loaded, before any window opens.
        {{"editor", ZILVAR_PLUGIN, "--program", "999"}, "--program 999 is out of range"},
        {{"editor", ZILVAR_PLUGIN, "--set", "Cutoff=0.5"}, "no parameter named 'Cutoff'"},
        {{"editor"}, "editor needs the path of a VST 2 library"},
        {{"info", ZILVAR_PLUGIN, "--screenshot", "x.png"}, "unknown option for info"},
    };
    for (const auto& c : cases) {
        const HostRun run = runHost(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace zilvar
