/*
 * Tests the plug-in editor in memory, with no window on screen. Each test gets a fresh processor
 * and editor and checks four things: the size limits and fixed proportions, how the 1432 x 784
 * design is scaled and centred in the window, that every pixel is painted, and how the undo and
 * redo keys act on one recorded edit to glue. The last test checks that destroying the editor
 * switches off the A/B audition.
 */
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>

namespace
{
// Members are built in the order written, and that order is needed: the editor reference binds to
// the object created owns, and undo is reached through that editor.
struct WindowFixture : ::testing::Test
{
    TundrelProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> created { processor.createEditorIfNeeded() };
    TundrelEditor& editor = dynamic_cast<TundrelEditor&> (*created);
    tdx::UndoEngine& undo = editor.content->undoEngine;
    juce::RangedAudioParameter& glue = *processor.apvts.getParameter ("glue");

    // One recorded edit to undo and redo.
    void editGlue (float value) { tdx::writeAsGesture (glue, value); }
};

TEST_F (WindowFixture, OpensAt85PercentWithFixedProportionsAndLimits)
{
    EXPECT_EQ (editor.getWidth(), 1217);
    EXPECT_EQ (editor.getHeight(), 666);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_EQ (&editor.getLookAndFeel(), editor.editorLnf.get());

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1432.0 / 784.0, 1e-9);

    struct SizeCase { int width, height; int expectedWidth, expectedHeight; };
    // Sizes outside the limits are clamped at the design's proportions: 300x200 becomes 788x431
    // and 4000x3000 becomes 1862x1019. A tolerance of one pixel allows for rounding.
    for (const auto& c : { SizeCase { 300, 200, 788, 431 }, SizeCase { 4000, 3000, 1862, 1019 },
                           SizeCase { 1432, 784, 1432, 784 } })
    {
        editor.setBoundsConstrained ({ 0, 0, c.width, c.height });
        EXPECT_NEAR (editor.getWidth(), c.expectedWidth, 1) << c.width << "x" << c.height;
        EXPECT_NEAR (editor.getHeight(), c.expectedHeight, 1) << c.width << "x" << c.height;
    }
}

struct TransformCase
{
    int width, height;
    float scale, dx, dy;
};

TEST_F (WindowFixture, DesignIsScaledByTheSmallerRatioAndCentred)
{
    // The scale is the smaller of width/1432 and height/784, and the leftover is split evenly. For
    // example, 1432x1000 gives a scale of 1 and dy = (1000 - 784) / 2 = 108. At 1217x666 the scale
    // is 666/784 ≈ 0.8495, so the design is about 1216.5 wide and dx ≈ 0.25.
    const TransformCase cases[] = {
        { 1432, 784, 1.0f, 0.0f, 0.0f },
        { 716, 392, 0.5f, 0.0f, 0.0f },
        { 1432, 1000, 1.0f, 0.0f, 108.0f },   // taller: centred vertically
        { 2000, 784, 1.0f, 284.0f, 0.0f },    // wider: centred horizontally
        { 1217, 666, 666.0f / 784.0f, (1217.0f - 1432.0f * 666.0f / 784.0f) / 2.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        editor.setSize (c.width, c.height);
        const auto t = editor.content->getTransform();
        EXPECT_EQ (editor.content->getBounds(), juce::Rectangle<int> (0, 0, 1432, 784));
        EXPECT_NEAR (t.mat00, c.scale, 1e-5) << c.width << "x" << c.height;
        EXPECT_NEAR (t.mat11, c.scale, 1e-5);
        EXPECT_NEAR (t.mat02, c.dx, 1e-3);
        EXPECT_NEAR (t.mat12, c.dy, 1e-3);
    }

    const auto before = editor.content->getTransform();
    // A zero width or height would give a scale of 0, so the content must keep the last transform
    // it had instead.
    for (const auto& [w, h] : { std::pair { 0, 0 }, std::pair { 0, 500 }, std::pair { 900, 0 } })
    {
        editor.setSize (w, h);
        EXPECT_EQ (editor.content->getTransform(), before) << "a window without area keeps the last transform";
    }
}

// The window is opaque, so every pixel must be painted, the margins round a letterboxed design
// and the edges the scaled design only partly covers included: painted over black and over
// white, the two pictures are the same.
TEST_F (WindowFixture, PaintsEveryPixelAtEverySize)
{
    // Paints the editor over a backdrop-filled image, scaled as a high-DPI display would be; scale
    // 2 doubles the image size.
    const auto paintOver = [this] (juce::Colour backdrop, float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                           juce::roundToInt ((float) editor.getHeight() * scale), false);
        image.clear (image.getBounds(), backdrop);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, false);
        return image;
    };

    // Odd sizes such as 2001x784 and 717x393 leave fractional margins and partly covered edge
    // pixels.
    for (const auto& [width, height] : { std::pair { 1217, 666 }, { 1432, 1000 }, { 2001, 784 }, { 717, 393 } })
        for (const float scale : { 1.0f, 2.0f })
        {
            editor.setSize (width, height);
            const auto overBlack = paintOver (juce::Colours::black, scale), overWhite = paintOver (juce::Colours::white, scale);
            int unpainted = 0;

            // A pixel that differs between the two backdrops is one the editor never painted.
            for (int y = 0; y < overBlack.getHeight(); ++y)
                for (int x = 0; x < overBlack.getWidth(); ++x)
                    unpainted += overBlack.getPixelAt (x, y) != overWhite.getPixelAt (x, y) ? 1 : 0;

            EXPECT_EQ (unpainted, 0) << width << "x" << height << " at " << scale << "x";
        }
}

//==============================================================================
struct KeyCase
{
    const char* label;
    juce::KeyPress key;
    bool consumed;
    float glueAfter; // the edit made 0 -> 0.5, then undone to 0 before the redo keys
    bool afterUndo;  // press the key once the edit has been undone
};

const int ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier,
          alt = juce::ModifierKeys::altModifier;

// consumed is what keyPressed returns. In the last case no undo comes first, so the redo stack is
// empty, the key is refused and glue stays 0.5.
const KeyCase keyCases[] = {
    { "Ctrl+Z undoes", juce::KeyPress ('z', ctrl, 0), true, 0.0f, false },
    { "Ctrl+Z as upper case", juce::KeyPress ('Z', ctrl, 0), true, 0.0f, false },
    { "Ctrl+Shift+Z redoes", juce::KeyPress ('z', ctrl | shift, 0), true, 0.5f, true },
    { "Ctrl+Y redoes", juce::KeyPress ('y', ctrl, 0), true, 0.5f, true },
    { "Ctrl+Alt+Z is ignored", juce::KeyPress ('z', ctrl | alt, 0), false, 0.5f, false },
    { "plain Z is ignored", juce::KeyPress ('z', 0, 'z'), false, 0.5f, false },
    { "Ctrl+X is ignored", juce::KeyPress ('x', ctrl, 0), false, 0.5f, false },
    { "Ctrl+Shift+Z with nothing to redo", juce::KeyPress ('z', ctrl | shift, 0), false, 0.5f, false },
};

TEST_F (WindowFixture, UndoAndRedoKeys)
{
    // The editor persists across cases, so each case first records a fresh 0 to 0.5 edit on top of
    // the undo history.
    for (const auto& c : keyCases)
    {
        editGlue (0.0f);
        editGlue (0.5f);
        if (c.afterUndo)
        {
            ASSERT_TRUE (undo.undo());
        }

        EXPECT_EQ (editor.keyPressed (c.key), c.consumed) << c.label;
        EXPECT_FLOAT_EQ (glue.getValue(), c.glueAfter) << c.label;
    }
}

TEST_F (WindowFixture, UndoKeysAreRefusedWhileAGestureOrBatchIsOpen)
{
    editGlue (0.5f);
    const juce::KeyPress ctrlZ ('z', ctrl, 0);

    // A gesture open on a different parameter also blocks undo.
    auto& gain = *processor.apvts.getParameter ("sub_gain");
    gain.beginChangeGesture();
    EXPECT_FALSE (editor.keyPressed (ctrlZ)) << "a knob is being dragged";
    gain.endChangeGesture();

    {
        // The batch stays open only inside this scope and closes before glue is checked.
        const tdx::UndoEngine::ScopedBatch batch (&undo, tdx::UndoEngine::ScopedBatch::Mode::openStep);
        EXPECT_FALSE (editor.keyPressed (ctrlZ)) << "a batch is being written";
    }
    EXPECT_FLOAT_EQ (glue.getValue(), 0.5f);

    // With the gesture and the batch both closed, the same key now undoes the glue edit.
    EXPECT_TRUE (editor.keyPressed (ctrlZ));
    EXPECT_FLOAT_EQ (glue.getValue(), 0.0f);
}

TEST_F (WindowFixture, ClosingTheEditorEndsTheAudition)
{
    processor.setAbAudition (true);
    // Destroying the editor is what must switch the audition off.
    created.reset();
    EXPECT_FALSE (processor.getAbAudition());
}
} // namespace
