// The dry paths' delay on plain buffers.

#include "engine/octave/AlignmentDelay.h"

#include <gtest/gtest.h>

#include <vector>

// While undelayed the output is the input; the history kept meanwhile is the true past, so once
// a new delay has faded in, the output is the input exactly that many samples late, the samples
// from before the change included. Blocks that wrap the history, and blocks longer than it, must
// leave the same past.
TEST (AlignmentDelay, HistoryKeptWhileUndelayedIsThePastAfterTheDelayComes)
{
    constexpr int maxDelay = 100, fade = 10, delay = 60;   // a history of 128 samples
    constexpr int undelayed = 1000, total = 2000;
    const auto input = [] (int t) { return 0.001f * (float) ((t * 37) % 1000) - 0.5f; };

    for (const int block : { 1, 37, 128, 300 })
    {
        SCOPED_TRACE (block);
        AlignmentDelay line;
        line.prepare (maxDelay, fade);

        std::vector<float> out;
        int changeAt = -1;
        for (int t = 0; t < total; t += block)
        {
            std::vector<float> x ((size_t) block);
            for (int i = 0; i < block; ++i)
                x[(size_t) i] = input (t + i);
            const bool delayed = t >= undelayed;
            if (delayed && changeAt < 0)
                changeAt = t;
            line.process (x.data(), block, delayed ? delay : 0);
            out.insert (out.end(), x.begin(), x.end());
        }

        for (int t = 0; t < changeAt; ++t)
            ASSERT_EQ (out[(size_t) t], input (t)) << "sample " << t;
        for (int t = changeAt + fade; t < (int) out.size(); ++t)
            ASSERT_EQ (out[(size_t) t], input (t - delay)) << "sample " << t;
    }
}
