#pragma once

namespace zilvar {

// The places where calls on different threads meet: inside the host's program and parameter
// operations and on the editor's way to its window.
// A test sets a function here to hold one thread at such a place while another thread makes the
// competing call, which forces an interleaving that timing alone would produce once in many
// thousand runs. Unset, as it always is outside tests, each place costs one test of a pointer;
// the render passes none of them.
enum class SeamPoint {
    // setParameter has read which program is current and not yet claimed it for its value.
    ProgramRead,
    // setParameter has claimed the program its value goes into and not yet stored it.
    ProgramChosen,
    // A parameter's value has been read from the current program and not yet made the display,
    // the engine's and the editor's.
    ValueRead,
    // copyProgram has copied the value of this index and not yet the next.
    ValueCopied,
    // An editor found no decoded set of the library's pictures and is about to make one.
    PicturesMissing,
    // The process's last X error trap is going and has not yet put back the handlers it found.
    LastErrorTrapLeaving,
};

struct ThreadSeam {
    using Function = void (*)(void* context, SeamPoint point, int index);
    Function function = nullptr;
    void* context = nullptr;

    void operator()(SeamPoint point, int index = 0) const {
        if (function != nullptr) function(context, point, index);
    }
};

}  // namespace zilvar
