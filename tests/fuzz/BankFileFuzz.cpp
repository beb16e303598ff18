// Any bytes into the bank reader, as a user's damaged or foreign .fxb or .fxp file would give it:
// it must neither read outside them nor crash, and what it accepts must be a bank a host can
// store: programs of one value count, every value a number from 0 to 1, names of printable
// characters that fit their field. Written again and read back, an accepted bank is the same
// bank in a file of the same size.

#include <bit>
#include <cstdint>
#include <cstdlib>

#include "host/BankFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zilvar;
    const BankReadResult read = decodeBank({data, size});
    if (!read.ok) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    const Bank& bank = read.bank;
    if (bank.programs.empty()) std::abort();
    const std::size_t values = bank.programs.front().values.size();
    for (const BankProgram& p : bank.programs) {
        if (p.values.size() != values || p.name.size() > kBankNameSize) std::abort();
        for (const float v : p.values) {
            if (!(v >= 0.0f && v <= 1.0f)) std::abort();
        }
        for (const char c : p.name) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F) std::abort();
        }
    }

    const std::vector<unsigned char> again = encodeBank(bank);
    if (again.size() != size) std::abort();
    const BankReadResult reread = decodeBank(again);
    if (!reread.ok) std::abort();
    const Bank& copy = reread.bank;
    if (copy.fxId != bank.fxId || copy.fxVersion != bank.fxVersion ||
        copy.programs.size() != bank.programs.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < bank.programs.size(); ++i) {
        const BankProgram& a = bank.programs[i];
        const BankProgram& b = copy.programs[i];
        // The writer keeps the field's last byte for the terminator.
        if (b.name != a.name.substr(0, kBankNameSize - 1)) std::abort();
        for (std::size_t v = 0; v < values; ++v) {
            if (std::bit_cast<std::uint32_t>(a.values[v]) !=
                std::bit_cast<std::uint32_t>(b.values[v])) {
                std::abort();
            }
        }
    }
    return 0;
}
