// The EQ map's model and interaction: bands, picking, drags, resets, modes and the ways a drag
// can be cut short.
#include "plugin/PluginProcessor.h"
#include "editor/Analyzer.h"
#include "editor/EqGraph.h"
#include "editor/UndoEngine.h"
#include "StandInSurface.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Node = tdx::EqGraph::Node;
using uitest::GestureLog;

// Fed through setPlain to check that a non-finite parameter value is caught before it reaches the
// power checks, the band fields or the node positions.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Builds a left-button event whose click count the caller chooses, so mouseDown and
// mouseDoubleClick can be handed the second click of a double-click. The event point and the
// mouse-down point are the same, and both times are now.
juce::MouseEvent clickAt (juce::Component& c, juce::Point<float> where, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), where, juce::ModifierKeys::leftButtonModifier,
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, where, now, clicks, false };
}

// Members are built in declaration order, so the processor exists before the analyzer and the map
// take it. The parent is there so the cut-short tests can hide the editor or remove the map from
// it.
struct MapFixture : ::testing::Test
{
    TundrelProcessor processor;
    tdx::KnobLnf knobLnf;
    tdx::PanLnf panLnf;
    tdx::Analyzer analyzer { processor };
    juce::Component parent;
    // Held by unique_ptr so one drag ending can destroy the map while the fixture lives on. Code
    // that runs after that must check map for null.
    std::unique_ptr<tdx::EqGraph> map = std::make_unique<tdx::EqGraph> (processor, analyzer, knobLnf, panLnf);

    MapFixture()
    {
        parent.setBounds (0, 0, 1000, 500);
        parent.setVisible (true);
        parent.addAndMakeVisible (*map);
        // Every pixel calculation below assumes these bounds. The plot is the width minus 136 (8
        // left, an 8 px gap, the 112 px info column, 8 right) by the height minus 46.
        map->setBounds (0, 0, 1000, 500);   // plot (8, 40, 864, 454)
        set ("grp_hi_on", 1.0f);              // every fixed strip powered
        set ("grp_room_on", 1.0f);
    }

    juce::AudioProcessorValueTreeState& tree() { return processor.apvts; }
    // Reads and writes unnormalised parameter values, so tests can use hertz and decibels
    // directly.
    float plain (const juce::String& id) { return uitest::plain (tree(), id); }
    void set (const juce::String& id, float value) { uitest::setPlain (tree(), id, value); }
    juce::RangedAudioParameter& param (const juce::String& id) { return *tree().getParameter (id); }

    // Every band flat, so a test places only the shapes it needs.
    void flattenAll()
    {
        // Opens every strip to the same ends the double-click reset restores (20 Hz high-pass, 20
        // kHz low-pass) with a 0 dB bell. No band then has a shaped curve to draw or pick unless a
        // test gives it one.
        for (const auto& spec : strips::channels)
            for (auto [suffix, value] : { std::pair { "_eq_hpf", 20.0f }, { "_eq_gain", 0.0f }, { "_eq_lpf", 20000.0f } })
                set (juce::String (spec.id) + suffix, value);
    }

    // Uses the map's own nodePos, so tests aim at a node wherever the layout puts it.
    juce::Point<float> node (int band, Node n) { return map->nodePos (map->bands[(size_t) band], n); }

    // mouseAt takes the event point, then the mouse-down point. A press starts where it lands,
    // while drags and releases keep the press point as their origin.
    void press (juce::Point<float> at) { map->mouseDown (uitest::mouseAt (*map, at, at, false)); }
    void dragTo (juce::Point<float> from, juce::Point<float> to) { map->mouseDrag (uitest::mouseAt (*map, to, from, true)); }
    void release (juce::Point<float> from, juce::Point<float> to) { map->mouseUp (uitest::mouseAt (*map, to, from, true)); }

    // The drag target is absolute, not an offset from the node.
    void dragNode (int band, Node n, juce::Point<float> to)
    {
        const auto from = node (band, n);
        press (from);
        dragTo (from, to);
        release (from, to);
    }
};
} // namespace

TEST_F (MapFixture, BandsMirrorTheirStripsAndTintByPlaceInTheGroup)
{
    // Band 3 is the lofx57 strip, so the parameter writes below are expected to show up in this
    // reference.
    const auto& mid = map->bands[3];
    EXPECT_EQ (mid.label, "MID 57");
    EXPECT_EQ (mid.group, 3);
    EXPECT_FLOAT_EQ (mid.hpf, 100.0f);
    EXPECT_FLOAT_EQ (mid.lpf, 5000.0f);
    EXPECT_FLOAT_EQ (map->bands[8].freqDefault, 2500.0f);
    EXPECT_EQ (map->bands[12].label, "USER 3");

    set ("lofx57_eq_gain", -4.5f);
    // The band field follows the parameter as soon as it is written, with no refresh call.
    EXPECT_FLOAT_EQ (mid.gain, -4.5f);

    // Each row lists the bands that share one variation of their group's base tint: unchanged,
    // 0.35 brighter, 0.3 darker, or 0.7 brighter for band 13.
    struct TintCase { std::initializer_list<int> bandIndices; std::function<juce::Colour (juce::Colour)> vary; };
    const TintCase tints[] {
        { { 0, 1, 3, 6, 8, 10 }, [] (juce::Colour c) { return c; } },
        { { 2, 4, 7, 9, 11 }, [] (juce::Colour c) { return c.brighter (0.35f); } },
        { { 5, 12 }, [] (juce::Colour c) { return c.darker (0.3f); } },
        { { 13 }, [] (juce::Colour c) { return c.brighter (0.7f); } },
    };

    for (const auto& t : tints)
        for (int b : t.bandIndices)
            EXPECT_EQ (map->bands[(size_t) b].tint, t.vary (qcw::groupTint (strips::channelGroup (b)))) << b;
}

TEST_F (MapFixture, PoweredNeedsStripGroupAndForUserStripsActive)
{
    // A band is powered only when its strip is unmuted and its group is on, and for user strips
    // only when the strip is also active.
    EXPECT_TRUE (map->powered (map->bands[3]));
    EXPECT_FALSE (map->powered (map->bands[10]));   // user strips start inactive

    set ("lofx57_mute", 1.0f);
    EXPECT_FALSE (map->powered (map->bands[3]));
    set ("lofx57_mute", 0.0f);
    set ("grp_lowfx_on", 0.0f);
    EXPECT_FALSE (map->powered (map->bands[3]));
    set ("grp_lowfx_on", 1.0f);
    // A NaN mute is read as muted, not as unmuted.
    set ("lofx57_mute", notANumber);
    EXPECT_FALSE (map->powered (map->bands[3]));

    set ("usr1_active", 1.0f);
    // The expected value is worked out from the current mute and group parameters, so the check
    // holds whatever defaults they have.
    EXPECT_EQ (map->powered (map->bands[10]), plain ("usr1_mute") < 0.5f && plain ("grp_usr_on") > 0.5f);
}

TEST_F (MapFixture, LayoutFollowsTheHeaderBodyAndColumnRules)
{
    // The header row is 28 px tall at y 7. Buttons run right to left with 8 px gaps: close at 888,
    // 104 wide, then shapes at 760 and hear at 632, each 120 wide. The title fills from 8 up to
    // the hear button.
    EXPECT_EQ (map->closeButton->getBounds(), juce::Rectangle<int> (888, 7, 104, 28));
    EXPECT_EQ (map->shapesButton->getBounds(), juce::Rectangle<int> (760, 7, 120, 28));
    EXPECT_EQ (map->hearButton->getBounds(), juce::Rectangle<int> (632, 7, 120, 28));
    EXPECT_EQ (map->titleArea, juce::Rectangle<int> (8, 6, 624, 30));
    EXPECT_EQ (map->infoArea, juce::Rectangle<int> (880, 40, 112, 454));
    EXPECT_EQ (map->plotArea, juce::Rectangle<float> (8.0f, 40.0f, 864.0f, 454.0f));

    // Dials exist only while a band is focused.
    EXPECT_EQ (map->dials[0], nullptr);
    map->setFocus (3);
    ASSERT_NE (map->dials[3], nullptr);
    // The four dials stack at a pitch of 106 px from y 66: the first at 66, the fourth at 66 + 3 *
    // 106 = 384.
    EXPECT_EQ (map->dials[0]->getBounds(), juce::Rectangle<int> (886, 66, 100, 106));
    EXPECT_EQ (map->dials[3]->getBounds(), juce::Rectangle<int> (886, 384, 100, 106));
    EXPECT_EQ (map->dials[2]->caption, "GAIN");
}

TEST_F (MapFixture, NodesArePickedWithinTheirRadiusAndTiesGoToTheFirst)
{
    flattenAll();
    auto& bands = map->bands;
    // Bands 1 and 2 identical; band 1's bell and high-pass on one spot (a neutral bell adds nothing).
    for (int b : { 1, 2 })
        bands[(size_t) b].hpf = 100.0f, bands[(size_t) b].freq = 100.0f, bands[(size_t) b].lpf = 500.0f;
    // Band 4's high-pass and low-pass on one spot.
    bands[4].hpf = bands[4].lpf = 500.0f;
    bands[4].freq = 4000.0f;

    const auto bell1 = node (1, Node::Bell);
    const auto lpf4 = node (4, Node::Lpf);
    ASSERT_EQ (bell1, node (1, Node::Hpf));
    ASSERT_EQ (bell1, node (2, Node::Bell));
    ASSERT_EQ (lpf4, node (4, Node::Hpf));

    struct Case { const char* label; juce::Point<float> mouse; int band; Node node; };
    const Case cases[] {
        { "lower band wins, bell before high-pass", bell1.translated (3.0f, 0.0f), 1, Node::Bell },
        { "high-pass before low-pass", lpf4.translated (0.0f, 4.0f), 4, Node::Hpf },
        { "10.9 px still hits", node (1, Node::Lpf).translated (0.0f, 10.9f), 1, Node::Lpf },
        { "11 px misses (flat bands have no curve to hit)", node (1, Node::Lpf).translated (0.0f, 11.0f), -1, Node::Bell },
    };

    for (const auto& c : cases)
    {
        map->mouseMove (uitest::mouseAt (*map, c.mouse, c.mouse, false));
        EXPECT_EQ (map->hoverBand, c.band) << c.label;
        EXPECT_EQ (map->hoverNode, c.node) << c.label;
    }

    // The focused band's node at 13 px beats another band's at 10 px (13 - 4 < 10).
    flattenAll();
    bands[1].hpf = 100.0f;
    // The x axis spans 20 Hz to 20 kHz logarithmically, a factor of 1000 across the plot width.
    // Multiplying by 1000^(23/864), about 1.202, moves 100 Hz to about 120.2 Hz, exactly 23 px
    // right.
    bands[6].hpf = 100.0f * std::pow (1000.0f, 23.0f / map->plotArea.getWidth());   // 23 px to the right
    const auto other = node (1, Node::Hpf);
    ASSERT_NEAR (node (6, Node::Hpf).x - other.x, 23.0f, 0.01f);
    ASSERT_EQ (node (6, Node::Hpf).y, other.y);

    // The mouse is 10 px from band 1's node and 13 px from band 6's node.
    const auto mouse = other.translated (10.0f, 0.0f);
    map->mouseMove (uitest::mouseAt (*map, mouse, mouse, false));
    EXPECT_EQ (map->hoverBand, 1) << "no focus: the nearer node";
    map->setFocus (6);
    map->mouseMove (uitest::mouseAt (*map, mouse.translated (0.0f, 0.001f), mouse, false));
    // The focused band gets a 4 px allowance: 13 - 4 = 9 beats 10.
    EXPECT_EQ (map->hoverBand, 6) << "focused at 13 px against another at 10 px";
}

TEST_F (MapFixture, CurvesAreHitWithinSixPixelsUnlessFlatOrHiddenBySolo)
{
    flattenAll();
    map->bands[5].gain = 9.0f;    // TWEETER: a bell at 800 Hz
    map->bands[5].freq = 800.0f;
    map->sampleRate = 48000.0;
    // Frequency 2000 Hz maps to x = 8 + 864 * ln(100) / ln(1000) = 584. That is about 115 px right
    // of the 800 Hz bell node, so only the curve can be hit there.
    const float x = map->plotArea.getX() + map->plotArea.getWidth() * std::log (2000.0f / 20.0f) / std::log (1000.0f);
    const float level = map->bandDb (map->bands[5], eqresponse::prewarp (2000.0f, 48000.0));
    // The y axis shows ±18 dB over half the plot height, 227 px per 18 dB here. The level comes
    // from the band's prewarped response, the same one the map draws.
    const float y = map->plotArea.getCentreY() - level / 18.0f * map->plotArea.getHeight() / 2.0f;

    auto hoverAt = [&] (float dy)
    {
        map->mouseMove (uitest::mouseAt (*map, { x, y + dy }, {}, false));
        return map->hoverBand;
    };

    // Curve hits reach 6 px: 5.5 px above or below still picks band 5, and 6.5 px misses.
    EXPECT_EQ (hoverAt (5.5f), 5);
    EXPECT_EQ (hoverAt (-5.5f), 5);
    EXPECT_EQ (hoverAt (6.5f), -1);

    // A gain this small counts as flat, and flat curves are never picked.
    map->bands[5].gain = 0.04f;   // flat: its curve cannot be picked
    EXPECT_EQ (hoverAt (0.0f), -1);

    map->bands[5].gain = 9.0f;
    // In SOLO only the focused band's curve can be picked, so with nothing focused nothing is
    // picked, and focusing band 5 brings it back.
    map->shapesButton->onClick();   // SOLO: only the focused band
    EXPECT_EQ (map->shapesButton->getButtonText(), "SHAPES:SOLO");
    EXPECT_EQ (hoverAt (0.0f), -1);
    map->setFocus (5);
    EXPECT_EQ (hoverAt (0.0f), 5);
}

// Where a band's curve runs at `hz`, whether the painted map shows the band's tint.
TEST_F (MapFixture, CurvesAreDrawnForPoweredShapedOrFocusedBands)
{
    // Paints the whole map, finds where the band's curve crosses hz with the same mapping the map
    // uses, and accepts the pixel if each colour channel is within 40 of the band's tint.
    auto tintShownOnCurve = [this] (int band, float hz)
    {
        const auto image = uitest::snapshot (*map);
        const auto& plot = map->plotArea;
        const float x = plot.getX() + plot.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f);
        const float db = map->bandDb (map->bands[(size_t) band], eqresponse::prewarp (hz, map->sampleRate));
        const float y = plot.getCentreY() - db / 18.0f * plot.getHeight() / 2.0f;
        const auto pixel = image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
        const auto tint = map->bands[(size_t) band].tint;
        return std::abs (pixel.getRed() - tint.getRed()) < 40 && std::abs (pixel.getGreen() - tint.getGreen()) < 40
               && std::abs (pixel.getBlue() - tint.getBlue()) < 40;
    };

    flattenAll();
    set ("lofx57_eq_freq", 1000.0f);
    set ("lofx57_eq_gain", 9.0f);
    map->setFocus (3);
    EXPECT_TRUE (tintShownOnCurve (3, 3000.0f)) << "focused and shaped";

    set ("lofx57_mute", 1.0f);
    EXPECT_FALSE (tintShownOnCurve (3, 3000.0f)) << "powered off";
    set ("lofx57_mute", 0.0f);

    set ("lofx57_eq_gain", 0.0f);
    EXPECT_TRUE (tintShownOnCurve (3, 3000.0f)) << "flat and focused: the 0 dB line";
    // Band 8 is in another group, so its own drawing does not share band 3's tint.
    map->setFocus (8);   // another group's tint
    EXPECT_FALSE (tintShownOnCurve (3, 3000.0f)) << "flat, not focused";

    set ("lofx57_eq_gain", 9.0f);
    map->shapesButton->onClick();
    EXPECT_FALSE (tintShownOnCurve (3, 3000.0f)) << "SOLO on another band";
    // Hovering a strip's rail draws that band even when SOLO would hide it.
    map->setStripHover (3);
    EXPECT_TRUE (tintShownOnCurve (3, 3000.0f)) << "SOLO, but its rail is hovered";
}

// A free function so the change lambdas can apply it to the fresh map as well as the fixture's
// map.
void hoverOver (tdx::EqGraph& map, int band, Node node)
{
    const auto at = map.nodePos (map.bands[(size_t) band], node);
    map.mouseMove (uitest::mouseAt (map, at, at, false));
}

// The map keeps its curves and nodes between paints: after each change they show, and after a
// change of pixel scale, a repaint must look exactly like a new map's first paint in the same state.
TEST_F (MapFixture, RepaintsAfterAChangeLookLikeAFreshMap)
{
    using Change = std::function<void (tdx::EqGraph&)>;
    // The changes build on each other. Parameter writes replay as no-ops on the shared processor,
    // while focus, hover and SOLO state belong to each map and must be replayed.
    const std::pair<const char*, Change> changes[] {
        { "bell gain", [this] (tdx::EqGraph&) { set ("lofx57_eq_gain", 7.5f); } },
        { "focus", [] (tdx::EqGraph& m) { m.setFocus (3); } },
        { "bell hovered", [] (tdx::EqGraph& m) { hoverOver (m, 3, Node::Bell); } },
        { "high-pass of the same band hovered", [] (tdx::EqGraph& m) { hoverOver (m, 3, Node::Hpf); } },
        { "rail hover", [] (tdx::EqGraph& m) { m.setStripHover (8); } },
        { "strip muted", [this] (tdx::EqGraph&) { set ("lofx421_mute", 1.0f); } },
        { "SHAPES:SOLO", [] (tdx::EqGraph& m) { m.shapesButton->onClick(); } },
    };

    std::vector<Change> applied;
    // Builds an unparented map on the same processor, replays every change applied so far, and
    // compares it pixel for pixel with a repaint of the long-lived map at the same scale.
    auto looksFresh = [&] (float scale)
    {
        const auto repainted = map->createComponentSnapshot (map->getLocalBounds(), true, scale);
        tdx::EqGraph fresh (processor, analyzer, knobLnf, panLnf);
        fresh.setBounds (map->getBounds());
        for (const auto& change : applied)
            change (fresh);

        return uitest::samePixels (repainted, fresh.createComponentSnapshot (fresh.getLocalBounds(), true, scale));
    };

    EXPECT_TRUE (looksFresh (1.0f)) << "first paint";
    for (const auto& [what, change] : changes)
    {
        change (*map);
        applied.push_back (change);
        EXPECT_TRUE (looksFresh (1.0f)) << what;
    }
    // Run last, so the map that painted at 1x now paints at 2x with every change in place.
    EXPECT_TRUE (looksFresh (2.0f)) << "pixel scale";
}

TEST_F (MapFixture, DragsClampToTheirNodeRanges)
{
    flattenAll();
    const auto& plot = map->plotArea;

    struct Case { const char* label; Node node; juce::Point<float> to; const char* id; float expected; };
    const Case cases[] {
        { "bell far left", Node::Bell, { -50.0f, 200.0f }, "lofx57_eq_freq", 80.0f },
        { "bell past the right edge", Node::Bell, { plot.getRight() + 80.0f, 200.0f }, "lofx57_eq_freq", 8000.0f },
        { "bell to the top with flat filters", Node::Bell, { 300.0f, plot.getY() }, "lofx57_eq_gain", 12.0f },
        { "bell far below", Node::Bell, { 300.0f, plot.getBottom() + 200.0f }, "lofx57_eq_gain", -12.0f },
        { "low-pass left of the plot", Node::Lpf, { -10.0f, 200.0f }, "lofx57_eq_lpf", 200.0f },
        { "high-pass past the right edge", Node::Hpf, { plot.getRight() + 10.0f, 200.0f }, "lofx57_eq_hpf", 1000.0f },
        { "high-pass far left", Node::Hpf, { -10.0f, 200.0f }, "lofx57_eq_hpf", 20.0f },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same band 3 settings, because the previous case's drag moved
        // them.
        for (auto [id, value] : { std::pair { "lofx57_eq_hpf", 100.0f }, { "lofx57_eq_freq", 1500.0f },
                                  { "lofx57_eq_gain", 0.0f }, { "lofx57_eq_lpf", 5000.0f } })
            set (id, value);

        // Confirms band 3's node is what gets picked here before dragging it, so a failure is not
        // put down to a clamp.
        map->mouseMove (uitest::mouseAt (*map, node (3, c.node), {}, false));
        ASSERT_EQ (map->hoverBand, 3) << c.label;
        dragNode (3, c.node, c.to);
        // The tolerance is relative, 1e-4 of the expected value, so it scales from 12 dB up to
        // 8000 Hz.
        EXPECT_NEAR (plain (c.id), c.expected, std::abs (c.expected) * 1.0e-4f) << c.label;
    }
}

TEST_F (MapFixture, BellDragIsOneUndoStepAndItsDoubleClickResetToo)
{
    tdx::UndoEngine undo (processor);
    map->undoEngine = &undo;
    const float freq = plain ("lofx57_eq_freq"), gain = plain ("lofx57_eq_gain");
    const auto from = node (3, Node::Bell);

    // Dragging right and up raises both frequency and gain.
    dragNode (3, Node::Bell, from.translated (120.0f, -60.0f));
    EXPECT_GT (plain ("lofx57_eq_freq"), freq);
    EXPECT_GT (plain ("lofx57_eq_gain"), gain);
    // Release has ended both gestures, and one undo step restores both values together.
    EXPECT_TRUE (undo.isIdle());
    EXPECT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (plain ("lofx57_eq_freq"), freq);
    EXPECT_FLOAT_EQ (plain ("lofx57_eq_gain"), gain);
    EXPECT_FALSE (undo.undo());

    // A moved bell, double-clicked: frequency and gain back in one step.
    set ("lofx57_eq_freq", 2000.0f);
    set ("lofx57_eq_gain", 5.0f);
    const auto bell = node (3, Node::Bell);
    GestureLog log (param ("lofx57_eq_freq"));
    map->mouseDown (clickAt (*map, bell, 2));
    // A press with a click count of 2 starts neither a drag nor a gesture, so the reset below is
    // the only undo step.
    EXPECT_EQ (map->dragBand, -1) << "the second click of a double-click starts no drag";
    EXPECT_EQ (log.begins, 0);
    map->mouseDoubleClick (clickAt (*map, bell, 2));
    EXPECT_FLOAT_EQ (plain ("lofx57_eq_freq"), map->bands[3].freqDefault);
    EXPECT_FLOAT_EQ (plain ("lofx57_eq_gain"), 0.0f);
    EXPECT_TRUE (undo.undo());
    // The frequency is checked within 0.5 Hz rather than exactly.
    EXPECT_NEAR (plain ("lofx57_eq_freq"), 2000.0f, 0.5f);
    EXPECT_FLOAT_EQ (plain ("lofx57_eq_gain"), 5.0f);
    EXPECT_FALSE (undo.undo());
}

TEST_F (MapFixture, DoubleClickResetsFiltersToTheirOpenEnds)
{
    set ("lofx57_eq_hpf", 300.0f);
    set ("lofx57_eq_lpf", 3000.0f);
    GestureLog log (param ("lofx57_eq_hpf"));

    map->mouseDoubleClick (clickAt (*map, node (3, Node::Hpf), 2));
    EXPECT_FLOAT_EQ (plain ("lofx57_eq_hpf"), 20.0f);
    // The reset is wrapped in exactly one gesture.
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);

    map->mouseDoubleClick (clickAt (*map, node (3, Node::Lpf), 2));
    EXPECT_FLOAT_EQ (plain ("lofx57_eq_lpf"), 20000.0f);

    // Nothing under the mouse, or a band that is off: nothing happens.
    set ("lofx57_eq_hpf", 300.0f);
    // A muted band is unpowered and cannot be picked, so the double-click finds nothing and
    // changes nothing.
    set ("lofx57_mute", 1.0f);
    map->mouseDoubleClick (clickAt (*map, node (3, Node::Hpf), 2));
    EXPECT_FLOAT_EQ (plain ("lofx57_eq_hpf"), 300.0f);
}

TEST_F (MapFixture, HearModesWriteTheEngineFields)
{
    map->setFocus (3);
    // The hear mode cycles ALL, FOCUS, BAND, then back to ALL. ALL hears the whole mix, shown as
    // channel -1.
    EXPECT_EQ (processor.getHearChannel(), -1) << "HEAR:ALL";

    map->hearButton->onClick();
    EXPECT_EQ (map->hearButton->getButtonText(), "HEAR:FOCUS");
    EXPECT_EQ (processor.getHearChannel(), 3);
    // In FOCUS and BAND the hear channel follows the focus.
    map->setFocus (8);
    EXPECT_EQ (processor.getHearChannel(), 8);

    map->hearButton->onClick();
    EXPECT_EQ (map->hearButton->getButtonText(), "HEAR:BAND");
    EXPECT_EQ (processor.getHearChannel(), 8);
    set ("hioct_eq_hpf", 90.0f);
    const auto hpf = node (8, Node::Hpf);
    press (hpf);
    // In BAND a press on a filter node sets the hear band to that node's frequency. The drag keeps
    // it in step with the parameter, and release clears it to 0.
    EXPECT_NEAR (processor.getHearBandHz(), 90.0f, 0.01f);
    dragTo (hpf, hpf.translated (40.0f, 0.0f));
    EXPECT_NEAR (processor.getHearBandHz(), plain ("hioct_eq_hpf"), 0.01f);
    release (hpf, hpf.translated (40.0f, 0.0f));
    EXPECT_EQ (processor.getHearBandHz(), 0.0f);

    map->hearButton->onClick();
    EXPECT_EQ (map->hearButton->getButtonText(), "HEAR:ALL");
    EXPECT_EQ (processor.getHearChannel(), -1);

    map->hearButton->onClick();
    // Called with the mode at FOCUS, it returns both the button and the engine to ALL.
    map->resetHear();   // leaving the map view
    EXPECT_EQ (map->hearButton->getButtonText(), "HEAR:ALL");
    EXPECT_EQ (processor.getHearChannel(), -1);
}

TEST_F (MapFixture, HearingAUserStripThatGoesAwayFallsBackToTheMix)
{
    set ("usr1_active", 1.0f);
    map->setFocus (10);
    map->hearButton->onClick();
    map->hearButton->onClick();   // BAND
    ASSERT_EQ (processor.getHearChannel(), 10);
    // Set directly on the processor, so the fallback below has a band to clear.
    processor.setHearBandHz (250.0f);

    set ("usr1_active", 0.0f);   // undo of its creation, a preset, automation
    // Refresh notices the heard strip is inactive and returns the engine to the mix, clearing the
    // band frequency too.
    map->refresh();
    EXPECT_EQ (processor.getHearChannel(), -1);
    EXPECT_EQ (processor.getHearBandHz(), 0.0f);

    set ("usr1_active", 1.0f);
    map->refresh();
    // The mode and focus survive the fallback, so reactivating the strip hears it again.
    EXPECT_EQ (processor.getHearChannel(), 10);
}

TEST_F (MapFixture, FocusAndHoverIndicesOutsideTheBandsAreIgnored)
{
    int reported = -2;
    map->onFocusChanged = [&] (int f) { reported = f; };

    // Bands run 0 to 13, so 14 is one past the end. Every bad index leaves focus and hover at -1.
    for (int bad : { -2, 14, 1000, std::numeric_limits<int>::min() })
    {
        map->setFocus (bad);
        EXPECT_EQ (map->focus, -1) << bad;
        map->setStripHover (bad);
        EXPECT_EQ (map->stripHover, -1) << bad;
    }
    // With focus already -1, no callback ever fired.
    EXPECT_EQ (reported, -2);

    map->setFocus (13);
    EXPECT_EQ (reported, 13);
    // Band 13 is valid, so focusing it builds the dials and clearing focus removes them.
    EXPECT_NE (map->dials[0], nullptr);
    map->setFocus (-1);
    EXPECT_EQ (map->dials[0], nullptr);
}

TEST_F (MapFixture, DialsFollowTheFocusedBandsPower)
{
    // Set before focusing, so the new dials are built with value-on-hover turned on.
    map->helpHover = true;
    map->setFocus (3);
    EXPECT_TRUE (map->dials[1]->showValueOnHover);
    map->refresh();
    EXPECT_TRUE (map->dials[1]->isEnabled());

    set ("lofx57_mute", 1.0f);
    // Refresh picks up the mute: the dials are disabled and faded to 0.35 alpha.
    map->refresh();
    EXPECT_FALSE (map->dials[1]->isEnabled());
    EXPECT_NEAR (map->dials[1]->getAlpha(), 0.35f, 0.01f);
}

//==============================================================================
struct DragEnding
{
    const char* label;
    std::function<void (MapFixture&)> interrupt;
};

// Lets the test output name each drag ending by its label.
void PrintTo (const DragEnding& c, std::ostream* os) { *os << c.label; }

// Each entry ends the drag from outside the map: hiding it, hiding its parent, detaching it, or
// destroying it.
const DragEnding dragEndings[] {
    { "map hidden", [] (MapFixture& f) { f.map->setVisible (false); } },
    { "editor hidden", [] (MapFixture& f) { f.parent.setVisible (false); } },
    { "map removed from the editor", [] (MapFixture& f) { f.parent.removeChildComponent (f.map.get()); } },
    { "map destroyed", [] (MapFixture& f) { f.map.reset(); } },
};

class EqGraphDragCutShort : public MapFixture, public ::testing::WithParamInterface<DragEnding> {};

TEST_P (EqGraphDragCutShort, EndsBothBellGesturesAndUndoWorksAfterwards)
{
    tdx::UndoEngine undo (processor);
    map->undoEngine = &undo;
    GestureLog freqLog (param ("lofx57_eq_freq")), gainLog (param ("lofx57_eq_gain"));
    const float freq = plain ("lofx57_eq_freq"), gain = plain ("lofx57_eq_gain");

    map->setFocus (3);
    map->hearButton->onClick();
    map->hearButton->onClick();   // BAND
    const auto from = node (3, Node::Bell);
    press (from);
    dragTo (from, from.translated (80.0f, -50.0f));
    // A bell drag holds two gestures open, one for frequency and one for gain, and in BAND it sets
    // a hear frequency.
    ASSERT_EQ (freqLog.open + gainLog.open, 2);
    ASSERT_GT (processor.getHearBandHz(), 0.0f);

    GetParam().interrupt (*this);
    EXPECT_EQ (freqLog.open, 0);
    EXPECT_EQ (gainLog.open, 0);
    EXPECT_EQ (processor.getHearBandHz(), 0.0f);
    // Whatever way the drag ends, both gestures close, the hear band clears, and the undo engine
    // is left idle.
    EXPECT_TRUE (undo.isIdle());

    if (map != nullptr)   // the rest of that press changes nothing
    {
        const float dragged = plain ("lofx57_eq_freq");
        // The mouse events still due from the same press must not move the parameter or end its
        // gesture a second time.
        dragTo (from, from.translated (200.0f, 0.0f));
        release (from, from.translated (200.0f, 0.0f));
        EXPECT_EQ (plain ("lofx57_eq_freq"), dragged);
        EXPECT_EQ (freqLog.ends, 1);
    }
    else
    {
        // A destroyed map also takes the hear channel back to the mix.
        EXPECT_EQ (processor.getHearChannel(), -1);
    }

    // The cut-short drag is still one undo step for both values.
    EXPECT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (plain ("lofx57_eq_freq"), freq);
    EXPECT_FLOAT_EQ (plain ("lofx57_eq_gain"), gain);
}

INSTANTIATE_TEST_SUITE_P (EqGraph, EqGraphDragCutShort, ::testing::ValuesIn (dragEndings));

//==============================================================================
// A map too small for a plot draws its frame and ignores the mouse; nothing becomes NaN.
TEST_F (MapFixture, PlotBelowOnePixelIgnoresTheMouse)
{
    // The plot is width - 136 by height - 46: 136 wide leaves 0 px, and 20 tall puts the bottom
    // above the plot's top at 40.
    for (auto size : { juce::Point<int> (136, 300), juce::Point<int> (300, 20), juce::Point<int> (0, 0) })
    {
        map->setSize (size.x, size.y);
        EXPECT_TRUE (map->plotArea.getWidth() < 1.0f || map->plotArea.getHeight() < 1.0f) << size.toString();
        GestureLog log (param ("lofx57_eq_freq"));

        for (float x : { 0.0f, 4.0f, 8.0f, 60.0f })
        {
            const juce::Point<float> at (x, 10.0f);
            map->mouseMove (uitest::mouseAt (*map, at, at, false));
            press (at);
            dragTo (at, at.translated (30.0f, -30.0f));
            release (at, at.translated (30.0f, -30.0f));
            // Every kind of mouse event at points inside and outside where the plot would be.
            map->mouseDoubleClick (clickAt (*map, at, 2));
        }

        EXPECT_EQ (log.begins, 0) << size.toString();
        EXPECT_EQ (map->hoverBand, -1);
        EXPECT_TRUE (std::isfinite (plain ("lofx57_eq_freq")));
        // Painting must also complete without a usable plot.
        uitest::snapshot (*map);
    }
}

TEST_F (MapFixture, NonFiniteAutomationNeverReachesTheNodes)
{
    // Pointers to Band fields let one table check each field against its parameter.
    struct Case { const char* id; float tdx::EqGraph::Band::*field; float expected; };
    const auto freqDefault = map->bands[3].freqDefault;
    const Case cases[] {
        { "lofx57_eq_hpf", &tdx::EqGraph::Band::hpf, 20.0f },
        { "lofx57_eq_freq", &tdx::EqGraph::Band::freq, freqDefault },
        { "lofx57_eq_gain", &tdx::EqGraph::Band::gain, 0.0f },
        { "lofx57_eq_lpf", &tdx::EqGraph::Band::lpf, 20000.0f },
    };

    // All four parameters go NaN before any check, so no field can fall back on a neighbour's
    // value.
    for (const auto& c : cases)
        set (c.id, notANumber);

    // Each NaN falls back to a neutral value: the open filter ends, the band's default frequency,
    // and 0 dB.
    for (const auto& c : cases)
        EXPECT_EQ (map->bands[3].*c.field, c.expected) << c.id;

    map->setFocus (3);
    for (auto n : { Node::Bell, Node::Hpf, Node::Lpf })
    {
        const auto p = node (3, n);
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
    }

    uitest::snapshot (*map);

    // Dragging from there writes finite values only.
    dragNode (3, Node::Bell, node (3, Node::Bell).translated (50.0f, -40.0f));
    EXPECT_TRUE (std::isfinite (plain ("lofx57_eq_freq")));
    EXPECT_TRUE (std::isfinite (plain ("lofx57_eq_gain")));
}

// Only the parameters that exist get attachments; a band missing some keeps working with the rest.
TEST (EqGraphMissingParameters, BandsWorkWithWhatTheTreeHolds)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("grp_lowfx_on", 1), "MID", true));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("lofx57_mute", 1), "Mute", false));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("lofx57_eq_freq", 1), "Freq",
                                                             juce::NormalisableRange<float> (80.0f, 8000.0f), 1000.0f));
    uitest::StandInSurface surface (std::move (layout));
    tdx::KnobLnf knobLnf;
    tdx::PanLnf panLnf;
    tdx::Analyzer analyzer (surface);
    tdx::EqGraph map (surface, analyzer, knobLnf, panLnf);
    map.setBounds (0, 0, 1000, 500);

    auto& band = map.bands[3];
    // Attachments exist only for parameters found in the tree.
    EXPECT_EQ (band.hpfAttachment, nullptr);
    EXPECT_NE (band.freqAttachment, nullptr);
    // The default frequency comes from the parameter's own default.
    EXPECT_FLOAT_EQ (band.freqDefault, 1000.0f);
    EXPECT_TRUE (map.powered (band));
    EXPECT_FALSE (map.powered (map.bands[0])) << "no power parameter: not powered";

    map.setFocus (3);
    const auto bell = map.nodePos (band, Node::Bell);
    map.mouseDown (uitest::mouseAt (map, bell, bell, false));
    map.mouseDrag (uitest::mouseAt (map, bell.translated (100.0f, -80.0f), bell, true));
    map.mouseUp (uitest::mouseAt (map, bell.translated (100.0f, -80.0f), bell, true));
    EXPECT_GT (band.freq, 1000.0f);
    // With no gain parameter the vertical part of the drag changes nothing.
    EXPECT_EQ (band.gain, 0.0f);

    // The high-pass double-click has no parameter to reset. The bell double-click still resets the
    // frequency it has.
    map.mouseDoubleClick (clickAt (map, map.nodePos (band, Node::Hpf), 2));
    map.mouseDoubleClick (clickAt (map, map.nodePos (band, Node::Bell), 2));
    EXPECT_FLOAT_EQ (band.freq, 1000.0f);
    uitest::snapshot (map);

    analyzer.analyse();
    // Analysing with no analyser switch parameter leaves the analyser off.
    EXPECT_FALSE (analyzer.enabled) << "no analyser switch counts as off";
}

TEST (EqGraphText, ReadoutFrequencies)
{
    // From 1000 Hz up the text is kilohertz with one decimal and a k. Below that it is whole
    // hertz, so 999.4 shows as 999.
    const std::pair<float, const char*> cases[] { { 12500.0f, "12.5k" }, { 1000.0f, "1.0k" }, { 999.4f, "999" }, { 90.0f, "90" } };

    for (const auto& [hz, text] : cases)
        EXPECT_EQ (tdx::EqGraph::hzText (hz), text) << hz;
}
