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

// Share of the sampled pixels of `area` that differ between two pictures.
float changedShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int changed = 0, sampled = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 3)
        for (int x = area.getX(); x < area.getRight(); x += 3, ++sampled)
            changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return sampled > 0 ? (float) changed / (float) sampled : 0.0f;
}

struct ClickCase
{
    const char* name;
    const char* clicks;          // "X,Y X,Y ...": window pixels at 1217 x 666, in turn
    juce::Rectangle<int> opens;  // where what it opens appears
};

// Real clicks through the X server on the module's own editor: every menu and panel opens inside
// the plug-in's window, never as a desktop window of its own.
TEST (EditorDesktop, ClicksOpenTheMenuAndPanelsInsideThePluginWindow)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    const auto shoot = [] (const juce::File& folder, const juce::String& clicks)
    {
        juce::StringArray args { "shot", "--out", folder.getFullPathName(), "--sizes", "1217x666" };
        for (const auto& click : juce::StringArray::fromTokens (clicks, false))
            args.addArray ({ "--click", click });
        const auto result = tundrel::test::runHost (args, 120000);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        if (clicks.isNotEmpty())
        {
            EXPECT_TRUE (result.output.contains ("clicks opened 0 desktop windows")) << clicks << "\n" << result.output;
        }
        return juce::ImageFileFormat::loadFrom (folder.getChildFile ("editor-1217x666.png"));
    };

    juce::TemporaryFile folder;
    const auto closed = shoot (folder.getFile().getChildFile ("closed"), {});
    ASSERT_TRUE (closed.isValid());

    const ClickCase cases[] = {
        { "preset box", "1020,33", { 930, 60, 260, 400 } },
        { "MID voicing box", "970,78", { 930, 90, 100, 60 } },
        { "Save in the preset menu", "1020,33 995,386", { 430, 280, 350, 100 } }, // the menu scales with the view
        { "SYS", "892,33", { 440, 240, 330, 180 } },
        { "TWEAK of MID 57", "679,160", { 40, 520, 840, 80 } },
        { "SC of MID 57", "675,475", { 730, 125, 185, 150 } },
        { "plus card", "1179,291", { 830, 125, 190, 120 } },
    };
    const juce::Rectangle<int> logo (20, 10, 50, 50); // nothing opens there

    for (const auto& c : cases)
    {
        const auto open = shoot (folder.getFile().getChildFile (c.name), c.clicks);
        ASSERT_TRUE (open.isValid()) << c.name;
        EXPECT_GT (changedShare (closed, open, c.opens), 0.3f) << c.name << " opened nothing there";
        EXPECT_EQ (changedShare (closed, open, logo), 0.0f) << c.name;
    }

    folder.getFile().deleteRecursively();
}
} // namespace
