#include "host/BankFile.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/InfoReport.h"
#include "vst/VstAbi.h"

namespace zilvar {

namespace {

constexpr std::int32_t kChunkMagic = vst::fourCharCode("CcnK");
constexpr std::int32_t kBankMagic = vst::fourCharCode("FxBk");
constexpr std::int32_t kProgramMagic = vst::fourCharCode("FxCk");
// The opaque-data kinds of bank and program, and the single-program file: real files a user may
// pick by mistake, so they get a message of their own.
constexpr std::int32_t kChunkBankMagic = vst::fourCharCode("FBCh");
constexpr std::int32_t kChunkProgramMagic = vst::fourCharCode("FPCh");

constexpr std::int32_t kFormatVersion = 1;
constexpr std::size_t kReservedBytes = 128;
// Everything of a program before its values: magic, size, kind, version, id, plug-in version,
// value count, name.
constexpr std::size_t kProgramHeaderBytes = 7 * 4 + kBankNameSize;
// What a program's size field counts: everything after the field itself.
constexpr std::size_t kProgramSizeOffset = 8;

void putInt(std::vector<unsigned char>& out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>((u >> shift) & 0xFF));
    }
}

void putFloat(std::vector<unsigned char>& out, float value) {
    putInt(out, std::bit_cast<std::int32_t>(value));
}

// A read position over untrusted bytes. Callers ask with `has` before every read.
class Reader {
  public:
    explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    std::size_t left() const { return bytes_.size() - at_; }
    std::size_t offset() const { return at_; }
    bool has(std::size_t count) const { return count <= left(); }

    std::int32_t getInt() {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) {
            u = (u << 8) | bytes_[at_++];
        }
        return static_cast<std::int32_t>(u);
    }
    float getFloat() { return std::bit_cast<float>(getInt()); }
    std::span<const unsigned char> take(std::size_t count) {
        const auto part = bytes_.subspan(at_, count);
        at_ += count;
        return part;
    }

  private:
    std::span<const unsigned char> bytes_;
    std::size_t at_ = 0;
};

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

class BankDecoder {
  public:
    explicit BankDecoder(std::span<const unsigned char> bytes) : in_(bytes), size_(bytes.size()) {}
    BankReadResult run();

  private:
    BankReadResult fail(std::string message) {
        BankReadResult result;
        result.error = std::move(message);
        return result;
    }
    std::string truncatedAt(const std::string& what) const {
        return "truncated: the file ends at byte " + std::to_string(size_) + ", inside " + what;
    }
    bool program(int index, std::string& error);

    Reader in_;
    std::size_t size_;
    Bank bank_;
    std::int32_t paramCount_ = -1;
};

bool BankDecoder::program(int index, std::string& error) {
    const std::string where = "program " + std::to_string(index);
    if (!in_.has(kProgramHeaderBytes)) {
        error = truncatedAt(where + "'s header");
        return false;
    }
    const std::size_t start = in_.offset();
    if (in_.getInt() != kChunkMagic) {
        error = where + " at byte " + std::to_string(start) + " does not start with 'CcnK'";
        return false;
    }
    const std::int32_t byteSize = in_.getInt();
    const std::int32_t kind = in_.getInt();
    if (kind == kChunkProgramMagic) {
        error = where + " is opaque plug-in data ('FPCh'), not parameter values";
        return false;
    }
    if (kind != kProgramMagic) {
        error = where + " is of kind " + fourCharText(kind) + ", not 'FxCk'";
        return false;
    }
    const std::int32_t version = in_.getInt();
    if (version != kFormatVersion) {
        error = where + " has format version " + std::to_string(version) + ", not 1";
        return false;
    }
    const std::int32_t fxId = in_.getInt();
    if (fxId != bank_.fxId) {
        error = where + " belongs to plug-in " + fourCharText(fxId) + ", the bank to " +
                fourCharText(bank_.fxId);
        return false;
    }
    in_.getInt();  // the plug-in version the program was saved with; the bank's is the one used
    const std::int32_t paramCount = in_.getInt();
    // 64-bit sums: a hostile count cannot wrap around to a plausible size.
    const std::int64_t expectedSize =
        static_cast<std::int64_t>(kProgramHeaderBytes - kProgramSizeOffset) +
        4 * static_cast<std::int64_t>(paramCount);
    // The values follow the name, which `has` above already counted in.
    const std::size_t valueBytes = in_.left() - kBankNameSize;
    if (paramCount < 0 || static_cast<std::size_t>(paramCount) > valueBytes / 4) {
        error = where + " claims " + std::to_string(paramCount) + " values, more than the " +
                std::to_string(valueBytes) + " bytes left in the file hold";
        return false;
    }
    if (paramCount_ >= 0 && paramCount != paramCount_) {
        error = where + " has " + std::to_string(paramCount) + " values, program 0 has " +
                std::to_string(paramCount_);
        return false;
    }
    if (byteSize != expectedSize) {
        error = where + "'s size field says " + std::to_string(byteSize) + " bytes, " +
                std::to_string(paramCount) + " values take " + std::to_string(expectedSize);
        return false;
    }
    paramCount_ = paramCount;

    BankProgram p;
    const auto nameField = in_.take(kBankNameSize);
    for (const unsigned char c : nameField) {
        if (c == 0) break;
        if (c < 0x20 || c == 0x7F) {
            error = where + "'s name holds a control character";
            return false;
        }
        p.name += static_cast<char>(c);
    }
    p.values.reserve(static_cast<std::size_t>(paramCount));
    for (std::int32_t i = 0; i < paramCount; ++i) {
        const float v = in_.getFloat();
        // NaN fails both comparisons and is refused with the rest.
        if (!(v >= 0.0f && v <= 1.0f)) {
            char text[64];
            std::snprintf(text, sizeof(text), "%g", static_cast<double>(v));
            error = where + " (" + inQuotes(p.name) + "), value " + std::to_string(i) + ": " +
                    text + " is not a number from 0 to 1";
            return false;
        }
        p.values.push_back(v);
    }
    bank_.programs.push_back(std::move(p));
    return true;
}

BankReadResult BankDecoder::run() {
    if (!in_.has(12)) {
        return fail("too short for a bank: " + std::to_string(size_) + " bytes");
    }
    if (in_.getInt() != kChunkMagic) return fail("not a VST bank: no 'CcnK' at the start");
    const std::int32_t byteSize = in_.getInt();
    const std::int32_t kind = in_.getInt();
    if (kind == kChunkBankMagic) {
        return fail("a bank of opaque plug-in data ('FBCh'), not of parameter values");
    }
    if (kind == kProgramMagic || kind == kChunkProgramMagic) {
        return fail("a single program (" + fourCharText(kind) + "), not a bank");
    }
    if (kind != kBankMagic) return fail("not a VST bank: kind " + fourCharText(kind));
    if (byteSize < 0 || static_cast<std::size_t>(byteSize) != size_ - 8) {
        return fail(static_cast<std::int64_t>(byteSize) > static_cast<std::int64_t>(size_ - 8)
                        ? "truncated: the header says " + std::to_string(byteSize) +
                              " bytes follow it, the file has " + std::to_string(size_ - 8)
                        : "the header says " + std::to_string(byteSize) +
                              " bytes follow it, the file has " + std::to_string(size_ - 8));
    }
    if (!in_.has(kBankHeaderBytes - 12)) return fail(truncatedAt("the bank header"));
    const std::int32_t version = in_.getInt();
    // Version 2 only adds the current program inside the reserved bytes.
    if (version != 1 && version != 2) {
        return fail("bank format version " + std::to_string(version) + ", not 1 or 2");
    }
    bank_.fxId = in_.getInt();
    bank_.fxVersion = in_.getInt();
    const std::int32_t count = in_.getInt();
    in_.take(kReservedBytes);
    if (count < 1 || static_cast<std::size_t>(count) > in_.left() / kProgramHeaderBytes) {
        return fail("the header claims " + std::to_string(count) +
                    " programs, the file has room for " +
                    std::to_string(in_.left() / kProgramHeaderBytes));
    }
    for (int i = 0; i < count; ++i) {
        std::string error;
        if (!program(i, error)) return fail(error);
    }
    if (in_.left() != 0) {
        return fail(std::to_string(in_.left()) + " bytes after the last program");
    }
    BankReadResult result;
    result.ok = true;
    result.bank = std::move(bank_);
    return result;
}

}  // namespace

std::vector<unsigned char> encodeBank(const Bank& bank) {
    const std::size_t valueCount = bank.programs.empty() ? 0 : bank.programs.front().values.size();
    const std::size_t programBytes = kProgramHeaderBytes + 4 * valueCount;
    std::vector<unsigned char> out;
    out.reserve(kBankHeaderBytes + programBytes * bank.programs.size());
    putInt(out, kChunkMagic);
    putInt(out,
           static_cast<std::int32_t>(kBankHeaderBytes - 8 + programBytes * bank.programs.size()));
    putInt(out, kBankMagic);
    putInt(out, kFormatVersion);
    putInt(out, bank.fxId);
    putInt(out, bank.fxVersion);
    putInt(out, static_cast<std::int32_t>(bank.programs.size()));
    out.insert(out.end(), kReservedBytes, 0);
    for (const BankProgram& p : bank.programs) {
        putInt(out, kChunkMagic);
        putInt(out, static_cast<std::int32_t>(programBytes - kProgramSizeOffset));
        putInt(out, kProgramMagic);
        putInt(out, kFormatVersion);
        putInt(out, bank.fxId);
        putInt(out, bank.fxVersion);
        putInt(out, static_cast<std::int32_t>(valueCount));
        for (std::size_t i = 0; i < kBankNameSize; ++i) {
            // The last byte stays NUL, so a reader that wants a terminated name finds one.
            const bool inName = i + 1 < kBankNameSize && i < p.name.size();
            out.push_back(inName ? static_cast<unsigned char>(p.name[i]) : 0);
        }
        for (std::size_t i = 0; i < valueCount; ++i) {
            putFloat(out, i < p.values.size() ? p.values[i] : 0.0f);
        }
    }
    return out;
}

BankReadResult decodeBank(std::span<const unsigned char> bytes) {
    return BankDecoder(bytes).run();
}

BankReadResult readBankFile(const std::string& path) {
    BankReadResult result;
    std::error_code code;
    if (std::filesystem::exists(path, code) && !std::filesystem::is_regular_file(path, code)) {
        result.error = path + ": not a file";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = path + ": cannot open";
        return result;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) {
        result.error = path + ": cannot read";
        return result;
    }
    if (static_cast<std::uintmax_t>(size) > kMaxBankFileBytes) {
        result.error = path + ": not a bank (" + std::to_string(size) + " bytes, more than " +
                       std::to_string(kMaxBankFileBytes) + ")";
        return result;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (in.gcount() != size) {
        result.error = path + ": cannot read";
        return result;
    }
    result = decodeBank(bytes);
    if (!result.ok) result.error = path + ": " + result.error;
    return result;
}

}  // namespace zilvar
