/*
 * The sidechain ducking panel of one strip: a SOURCE choice box, four dials for threshold, attack,
 * release and depth, a BAND switch, and LO and HI dials for the ducked band. Each dial's parameter
 * id is the strip prefix joined to a suffix from a constant spec. Attachments are made only for
 * parameters the tree has. refresh reads the band switch's raw value to enable or dim LO and HI
 * and re-labels every dial; it runs at construction and after each BAND click.
 */
#include "editor/ScPanel.h"
#include "editor/PanelKit.h"

#include <cmath>

namespace tdx
{
namespace
{
// How a dial prints its value: oneDecimal is passed to EqDial as a flag, wholeNumber swaps in
// wholeNumberText, and frequency sets neither.
enum class Shown { oneDecimal, wholeNumber, frequency };

struct DialSpec
{
    const char* suffix;
    const char* caption;
    Shown shown;
    float resetValue;
    const char* tooltip;
};

// Dial i is built from entry i and the dials are laid out left to right in this order, so dials
// may hold at most these four entries.
constexpr DialSpec upperDials[] {
    { strips::ids::scThresh, "THRESH", Shown::oneDecimal, -32.0f, "Key threshold, -60..0 dB (over it, the duck engages)" },
    { strips::ids::scAtt, "ATT", Shown::wholeNumber, 5.0f, "Duck attack, 1-200 ms" },
    { strips::ids::scRel, "REL", Shown::wholeNumber, 140.0f, "Duck release, 20-1000 ms" },
    { strips::ids::scDepth, "DEPTH", Shown::oneDecimal, 8.0f, "Depth: maximum gain reduction, 0-24 dB" },
};

constexpr DialSpec loSpec { strips::ids::scLo, "LO", Shown::frequency, 200.0f, "Ducked band low edge, 20 Hz-2 kHz" };
constexpr DialSpec hiSpec { strips::ids::scHi, "HI", Shown::frequency, 2000.0f, "Ducked band high edge, 200 Hz-20 kHz" };

std::unique_ptr<EqDial> makeDial (EditorSurface& processor, const juce::String& prefix, const DialSpec& spec, KnobLnf& knobLnf)
{
    // EqDial gets the full parameter id, prefix plus suffix.
    auto dial = std::make_unique<EqDial> (processor, prefix + spec.suffix, spec.caption, spec.shown == Shown::oneDecimal,
                                          spec.resetValue, knobLnf);
    if (spec.shown == Shown::wholeNumber)
        dial->formatter = ScPanel::wholeNumberText;

    dial->slider.setTooltip (spec.tooltip);
    // The label is refreshed after the formatter is set, so the first text already uses it.
    dial->refreshLabel();
    return dial;
}
} // namespace

// The strip name goes through shownName, so control characters and overlong names are cleaned
// before drawing.
ScPanel::ScPanel (EditorSurface& processor, const juce::String& prefix, const juce::String& stripName,
                  KnobLnf& knobLnf, ComboLnf& comboLnf)
    : title (shownName (stripName) + " // SC")
{
    auto& tree = processor.parameterTree();
    const auto sourceId = prefix + strips::ids::scSrc;

    sourceBox.setName ("sc_src");
    setUpChoiceBox (sourceBox, comboLnf, tree.getParameter (sourceId),
                    "Duck SOURCE: this strip ducks away from the selected strip (EXT = the external sidechain "
                    "input, routed in the host)");
    addAndMakeVisible (sourceBox);
    // With no such parameter the box has no items and no attachment.
    if (tree.getParameter (sourceId) != nullptr)
        sourceAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, sourceId, sourceBox);

    for (size_t i = 0; i < dials.size(); ++i)
    {
        dials[i] = makeDial (processor, prefix, upperDials[i], knobLnf);
        addAndMakeVisible (*dials[i]);
    }

    bandButton = std::make_unique<SquareButton> ("BAND", qcw::accent, qcw::accentOn);
    bandButton->setTooltip ("Band mode: only LO..HI is ducked (zero-latency crossover); the rest of the strip passes clean");
    addAndMakeVisible (*bandButton);
    if (tree.getParameter (prefix + strips::ids::scBand) != nullptr)
        bandAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, prefix + strips::ids::scBand, *bandButton);
    // May be null when the strip has no band parameter; refresh then keeps LO and HI disabled.
    bandValue = tree.getRawParameterValue (prefix + strips::ids::scBand);

    loDial = makeDial (processor, prefix, loSpec, knobLnf);
    hiDial = makeDial (processor, prefix, hiSpec, knobLnf);
    addAndMakeVisible (*loDial);
    addAndMakeVisible (*hiDial);

    // The attachment has written the band switch by the time the click handler runs.
    bandButton->onClick = [this] { refresh(); };

    refresh();
}

ScPanel::~ScPanel()
{
    // The box points at the shared comboLnf, which it does not own; clearing it means the box no
    // longer refers to it once the panel is gone.
    sourceBox.setLookAndFeel (nullptr);
}

juce::String ScPanel::wholeNumberText (double value)
{
    if (! std::isfinite (value))
        return {};

    // 2.5 gives "2", 3.5 gives "4", and a value that is not finite gives an empty text.
    return juce::String ((juce::int64) std::nearbyint (value)); // the default rounding mode: halves to even
}

void ScPanel::refresh()
{
    // On above 0.5, so a missing value counts as off.
    const bool enabled = bandValue != nullptr && bandValue->load (std::memory_order_relaxed) > 0.5f;

    for (auto* dial : { loDial.get(), hiDial.get() })
    {
        // Enabled state and alpha change only when they differ; a disabled dial is dimmed to 35 %.
        if (dial->isEnabled() != enabled)
        {
            dial->setEnabled (enabled);
            dial->setAlpha (enabled ? 1.0f : 0.35f);
        }
        // Labels are refreshed on every call, whether or not the enabled state changed.
        dial->refreshLabel();
    }

    for (auto& dial : dials)
        dial->refreshLabel();
}

void ScPanel::resized()
{
    auto inner = getLocalBounds().reduced (12, 8);
    titleArea = inner.removeFromTop (18);
    inner.removeFromTop (4);

    auto sourceRow = inner.removeFromTop (24);
    sourceLabelArea = sourceRow.removeFromLeft (52);
    sourceBox.setBounds (sourceRow);

    inner.removeFromTop (8);
    // Each dial gets a quarter of the inner width: a 300 px panel leaves 276 px inside, so 69 px
    // per dial.
    const int quarter = inner.getWidth() / 4;
    auto dialRow = inner.removeFromTop (58);
    for (auto& dial : dials)
        dial->setBounds (dialRow.removeFromLeft (quarter));

    inner.removeFromTop (6);
    auto bottomRow = inner.removeFromTop (58);
    const auto bandSlice = bottomRow.removeFromLeft (quarter);
    // The BAND key is 6 px narrower than its slice and 22 px high, centred in it.
    const int bandW = quarter - 6, bandH = 22;
    bandButton->setBounds (bandSlice.getX() + (bandSlice.getWidth() - bandW) / 2,
                           bandSlice.getY() + (bandSlice.getHeight() - bandH) / 2, bandW, bandH);
    // A gap of an eighth of the inner width (34 px at 276) separates BAND from LO.
    bottomRow.removeFromLeft (inner.getWidth() / 8);
    loDial->setBounds (bottomRow.removeFromLeft (quarter));
    bottomRow.removeFromLeft (6);
    hiDial->setBounds (bottomRow.removeFromLeft (quarter));
}

void ScPanel::paint (juce::Graphics& g)
{
    // The frame is drawn with its shadow first, so the title and SOURCE label paint over it.
    paintPanelFrame (g, getLocalBounds(), true);

    g.setColour (qcw::bone);
    g.setFont (qcw::mono (11.0f, true));
    g.drawText (title, titleArea, juce::Justification::centredLeft, true);

    g.setColour (qcw::mute2);
    g.setFont (qcw::mono (10.0f, false));
    g.drawText ("SOURCE", sourceLabelArea, juce::Justification::centredLeft, false);
}
} // namespace tdx
