// A library with no VST entry point at all.
extern "C" __attribute__((visibility("default"))) int zilvarFixtureWithoutEntry() {
    return 0;
}
