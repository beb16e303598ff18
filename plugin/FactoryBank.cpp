#include "plugin/FactoryBank.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/Resources.h"
#include "vst/VstAbi.h"

namespace zilvar {

namespace {

constexpr std::int32_t kChunkMagic = vst::fourCharCode("CcnK");
constexpr std::int32_t kBankMagic = vst::fourCharCode("FxBk");
constexpr std::int32_t kProgramMagic = vst::fourCharCode("FxCk");
// The bank's header: magic, size, kind, version, id, plug-in version, program count, then
// 128 reserved bytes.
constexpr std::size_t kBankHeaderBytes = 7 * 4 + 128;
// A program's name field, NUL-padded, after seven four-byte fields.
constexpr std::size_t kNameFieldBytes = 28;
constexpr std::size_t kProgramHeaderBytes = 7 * 4 + kNameFieldBytes;

class Reader {
  public:
    explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    bool has(std::size_t count) const { return count <= bytes_.size() - at_; }
    std::int32_t getInt() {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u = (u << 8) | bytes_[at_++];
        return static_cast<std::int32_t>(u);
    }
    const unsigned char* take(std::size_t count) {
        const unsigned char* part = bytes_.data() + at_;
        at_ += count;
        return part;
    }

  private:
    std::span<const unsigned char> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<SynthProgram> decodeProgramBank(std::span<const unsigned char> bytes, int fxId,
                                            std::size_t maxPrograms) {
    Reader in(bytes);
    if (!in.has(kBankHeaderBytes)) return {};
    if (in.getInt() != kChunkMagic) return {};
    in.getInt();  // the byte size, which some writers get wrong; the counts are checked instead
    if (in.getInt() != kBankMagic) return {};
    in.getInt();  // the format version
    if (in.getInt() != fxId) return {};
    in.getInt();  // the plug-in version
    const std::int32_t count = in.getInt();
    in.take(128);
    if (count <= 0 || static_cast<std::size_t>(count) > maxPrograms) return {};

    std::vector<SynthProgram> programs(static_cast<std::size_t>(count));
    for (SynthProgram& program : programs) {
        if (!in.has(kProgramHeaderBytes)) return {};
        if (in.getInt() != kChunkMagic) return {};
        in.getInt();
        if (in.getInt() != kProgramMagic) return {};
        in.getInt();
        if (in.getInt() != fxId) return {};
        in.getInt();
        if (in.getInt() != kNumParams) return {};
        const unsigned char* name = in.take(kNameFieldBytes);
        std::size_t length = 0;
        while (length < kNameFieldBytes && name[length] != '\0')
            ++length;
        // Cut to what a program name holds, as a host storing it through the interface would.
        length = std::min<std::size_t>(length, SynthProgram::kNameSize - 1);
        std::memcpy(program.name, name, length);
        program.name[length] = '\0';
        if (!in.has(4 * static_cast<std::size_t>(kNumParams))) return {};
        for (float& v : program.values) {
            v = std::bit_cast<float>(in.getInt());
            if (!(v >= 0.0f && v <= 1.0f)) return {};  // NaN too
        }
    }
    return programs;
}

std::vector<SynthProgram> factoryPrograms(int fxId, std::size_t maxPrograms) {
    return decodeProgramBank(platform::findResource("BANK", kFactoryBankResourceId), fxId,
                             maxPrograms);
}

}  // namespace zilvar
