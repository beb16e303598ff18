// zilvar-materialgen DIR: writes the music the factory bank is levelled on, a MIDI file per
// piece (DIR/NAME.mid), as zilvar-bankmeasure and zilvar-host --midi play it.

#include <fstream>
#include <iostream>
#include <string>

#include "tools/BassMaterial.h"

int main(int argc, char** argv) {
    using namespace zilvar::bankgen;
    if (argc != 2) {
        std::cerr << "usage: zilvar-materialgen DIR\n";
        return 2;
    }
    for (const Material& m : factoryMaterial()) {
        const std::string path = std::string(argv[1]) + "/" + m.name + ".mid";
        const auto bytes = midiFileBytes(m);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "zilvar-materialgen: cannot write " << path << "\n";
            return 1;
        }
        std::cout << "wrote " << path << ": " << m.notes.size() << " notes, " << m.seconds << " s, "
                  << m.what << "\n";
    }
    return 0;
}
