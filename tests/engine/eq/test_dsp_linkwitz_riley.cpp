// SUB's low-pass on plain buffers, against the framework's filter it stands in for.

#include "engine/eq/LinkwitzRileyLowPass.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <vector>

// Sample for sample the framework's low-pass, snapping included: noise, then silence long enough
// for the state to decay past the snap level, at the rates and in blocks of every kind.
TEST (LinkwitzRileyLowPass, SameSamplesAsTheFrameworksLowPass)
{
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
        for (const int block : { 1, 37, 128, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (block));
            LinkwitzRileyLowPass ours;
            ours.prepare (100.0f, rate);
            juce::dsp::LinkwitzRileyFilter<float> theirs;
            theirs.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
            theirs.setCutoffFrequency (100.0f);
            theirs.prepare ({ rate, (juce::uint32) block, 1 });
            theirs.reset();

            juce::Random random (3);
            const int noise = 3000, total = (int) rate;   // then silence to the end of a second
            std::vector<float> x ((size_t) block);
            for (int start = 0; start < total; start += block)
            {
                for (int i = 0; i < block; ++i)
                    x[(size_t) i] = start + i < noise ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
                auto expected = x;
                for (auto& sample : expected)
                    sample = theirs.processSample (0, sample);
                theirs.snapToZero();
                ours.process (x.data(), block);
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ (x[(size_t) i], expected[(size_t) i]) << "sample " << start + i;
            }
        }
}
