#include "Sandbox.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
// JUCE's message manager, timers and leak detector need the GUI initialiser for the whole run.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// Fails the test during which something wrote into the real home or reached out of the machine.
class SandboxWatch : public ::testing::EmptyTestEventListener
{
    void OnTestEnd (const ::testing::TestInfo&) override
    {
        for (const auto& refusal : tundrel::sandbox::takeRefusals())
            ADD_FAILURE() << "left the test sandbox: " << refusal;
    }
};
} // namespace

int main (int argc, char** argv)
{
    tundrel::sandbox::enter();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    ::testing::UnitTest::GetInstance()->listeners().Append (new SandboxWatch());
    return tundrel::sandbox::leave (RUN_ALL_TESTS());
}
