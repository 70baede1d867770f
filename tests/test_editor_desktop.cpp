// The editor opened by the headless host through the framework's VST3 hosting, as a DAW embeds it:
// needs an X display (the test command runs under Xvfb).
#include "HostRunner.h"
#include "test_ui_support.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>
#include <set>

namespace
{
struct ShotCase
{
    const char* asked;
    int width, height; // what the editor agrees to
};

// Colours seen in a picture, counted coarsely: a real view has many, a blank window one.
int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> seen;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            seen.insert (image.getPixelAt (x, y).getARGB() & 0xfff0f0f0);
    return (int) seen.size();
}

TEST (EditorDesktop, HostOpensTheEditorThroughTheModuleAtEachSize)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    const ShotCase cases[] = {
        { "788x431", 788, 432 },    // the nearest size with the design's proportions
        { "1217x666", 1217, 666 },
        { "1862x1019", 1862, 1019 },
        { "500x300", 788, 432 },    // below the limits
        { "2400x2000", 1862, 1019 }, // above them
    };

    juce::TemporaryFile folder;
    juce::StringArray sizes;
    for (const auto& c : cases)
        sizes.add (c.asked);

    const auto result = tundrel::test::runHost ({ "shot", "--out", folder.getFile().getFullPathName(), "--sizes",
                                                  sizes.joinIntoString (",") }, 120000);
    ASSERT_EQ (result.exitCode, 0) << result.output;

    for (const auto& c : cases)
    {
        const auto expected = juce::String ("shot ") + c.asked + " editor " + juce::String (c.width) + "x" + juce::String (c.height);
        EXPECT_TRUE (result.output.contains (expected)) << expected << "\n" << result.output;

        const auto image = juce::ImageFileFormat::loadFrom (folder.getFile().getChildFile (juce::String ("editor-") + c.asked + ".png"));
        ASSERT_TRUE (image.isValid()) << c.asked;
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (c.width, c.height)) << c.asked;
        EXPECT_GT (distinctColours (image), 40) << c.asked << ": the view was painted";
    }

    folder.getFile().deleteRecursively();
}
} // namespace
