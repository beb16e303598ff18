#pragma once

#include <type_traits>

#include "dsp/ResultCode.h"

namespace zilvar {

// The outcome of checking a parameter record field by field, as every block's setParams does it.
// A refused field gets its previous value back and the code of the first refusal is the one
// reported. Every refused field is put back, not only the first: a record with two faults must
// not leave the second one behind for the audio path to use.
class ParamsCheck {
  public:
    template <typename T>
    void refuse(T& field, const std::type_identity_t<T>& previousValue, int fieldCode) {
        field = previousValue;
        if (code_ == kOk) code_ = fieldCode;
    }

    bool passed() const { return code_ == kOk; }
    int code() const { return code_; }

  private:
    int code_ = kOk;
};

}  // namespace zilvar
