#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zilvar {

// A regular VST 2 bank (.fxb): every program stored as its name and parameter values, big-endian,
// as hosts exchange them. Chunk banks (opaque plug-in data) are a different thing and are refused.
struct BankProgram {
    std::string name;           // at most kBankNameSize - 1 characters
    std::vector<float> values;  // one per parameter, 0..1
};

struct Bank {
    std::int32_t fxId = 0;       // the unique id of the plug-in the bank belongs to
    std::int32_t fxVersion = 0;  // that plug-in's version, as its record reports it
    std::vector<BankProgram> programs;
};

struct BankReadResult {
    bool ok = false;
    std::string error;
    Bank bank;
};

inline constexpr std::size_t kBankNameSize = 28;  // the program name field, NUL-padded
inline constexpr std::size_t kBankHeaderBytes = 156;
// A file larger than this is not a bank anyone made for an instrument; it is refused unread.
inline constexpr std::size_t kMaxBankFileBytes = 16u << 20;

// The file's bytes for the bank. Every program must have the same number of values; names are
// cut to what the field holds.
std::vector<unsigned char> encodeBank(const Bank& bank);

// Reads untrusted bytes: every size is checked before it is used, every value must be a number
// from 0 to 1. The error names what is wrong and where.
BankReadResult decodeBank(std::span<const unsigned char> bytes);

// decodeBank on a file's contents; the error starts with the path.
BankReadResult readBankFile(const std::string& path);

}  // namespace zilvar
