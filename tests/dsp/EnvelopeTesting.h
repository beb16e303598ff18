#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "dsp/ResultCode.h"

namespace zilvar::test {

// An envelope initialised with `params` and triggered from `start`.
template <typename Envelope, typename Params>
Envelope started(const Params& params, double start = 0.0) {
    Envelope env;
    EXPECT_EQ(env.init(params), kOk);
    EXPECT_EQ(env.trigger(start), kOk);
    return env;
}

// The next `count` outputs.
template <typename Envelope>
auto steps(Envelope& env, int count) {
    std::vector<decltype(env.step())> out(count);
    for (auto& v : out)
        v = env.step();
    return out;
}

}  // namespace zilvar::test
