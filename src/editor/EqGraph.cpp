// The EQ map's model, response and mouse interaction; its layout and drawing are in EqGraphPaint.cpp.
#include "editor/EqGraph.h"
#include "editor/Analyzer.h"
#include "editor/PanelKit.h"
#include "editor/RawValues.h"
#include "editor/UndoEngine.h"

#include <cmath>

namespace tdx
{
namespace
{
constexpr float decadesSpan = 6.9077554f;   // ln 1000: 20 Hz to 20 kHz
// Pick distances are in component pixels, measured from the node centres.
constexpr float nodePickRadius = 11.0f;
// Subtracted from the focused band's distances, so a focused node wins over an unfocused one up to
// 4 px nearer the mouse and can be grabbed from 15 px away.
constexpr float focusedNodeBonus = 4.0f;
constexpr float curvePickDistance = 6.0f;

juce::String bandPrefix (int band)
{
    // Bands past the fixed strips are user strips, numbered from 0 within the user slots.
    return band < strips::numFixedStrips ? juce::String (strips::channels[(size_t) band].id)
                                         : juce::String (strips::usrId (band - strips::numFixedStrips));
}

juce::String bandLabel (int band)
{
    // User strips are labelled from 1: the first user band reads "USER 1".
    return band < strips::numFixedStrips ? juce::String (strips::channels[(size_t) band].label)
                                         : "USER " + juce::String (band - strips::numFixedStrips + 1);
}

// A value from a parameter, as the map may use it: within `lowest..highest`, and the fallback
// when it is not finite (a host can automate NaN), so nothing drawn or picked is ever NaN.
float finiteWithin (float value, float lowest, float highest, float fallback) noexcept
{
    return std::isfinite (value) ? juce::jlimit (lowest, highest, value) : fallback;
}

// The frequency range a node moves in.
juce::Range<float> nodeRange (EqGraph::Node node) noexcept
{
    switch (node)
    {
        case EqGraph::Node::Hpf: return { eqresponse::hpfMin, eqresponse::hpfMax };
        case EqGraph::Node::Lpf: return { eqresponse::lpfMin, eqresponse::lpfMax };
        case EqGraph::Node::Bell: break;
    }
    // Bell breaks out of the switch, so it gets the bell range, as does any unlisted value.
    return { eqresponse::bellMinHz, eqresponse::bellMaxHz };
}

const char* hearText (int mode)
{
    static constexpr const char* texts[] { "HEAR:ALL", "HEAR:FOCUS", "HEAR:BAND" };
    // The mode is clamped so an out-of-range value shows an end label instead of reading outside
    // the array.
    return texts[juce::jlimit (0, 2, mode)];
}
} // namespace

//==============================================================================
juce::ParameterAttachment* EqGraph::Band::attachment (Node node) const noexcept
{
    switch (node)
    {
        case Node::Hpf: return hpfAttachment.get();
        case Node::Lpf: return lpfAttachment.get();
        case Node::Bell: break;
    }
    // Bell maps to the frequency attachment; its gain has an attachment of its own, which callers
    // handle next to this one.
    return freqAttachment.get();
}

float EqGraph::Band::frequency (Node node) const noexcept
{
    switch (node)
    {
        case Node::Hpf: return hpf;
        case Node::Lpf: return lpf;
        case Node::Bell: break;
    }
    return freq;
}

//==============================================================================
EqGraph::EqGraph (EditorSurface& surface, Analyzer& spectrum, KnobLnf& knobs, PanLnf& pans)
    : processor (surface), analyzer (spectrum), knobLnf (knobs), panLnf (pans)
{
    setOpaque (true); // paint fills every pixel: the window need not paint what lies beneath

    for (int g = 0; g < strips::numGroups; ++g)
        groupOn[(size_t) g] = processor.parameterTree().getRawParameterValue (juce::String (strips::groupPowerId (g)));

    for (int i = 0; i < numBands; ++i)
        buildBand (i);

    buildButtons();
}

EqGraph::~EqGraph()
{
    // Puts the engine back on the full mix so it does not stay soloed after the map is gone.
    processor.setHearChannel (-1);
    processor.setHearBandHz (0.0f);
    endDrag();   // while the attachments can still close the gestures
}

void EqGraph::buildBand (int i)
{
    auto& band = bands[(size_t) i];
    auto& tree = processor.parameterTree();
    const auto prefix = bandPrefix (i);

    band.index = i;
    band.group = strips::channelGroup (i);
    band.label = bandLabel (i);
    band.tint = bandTint (i);

    // The bell's default is taken from the parameter's own default; when that is missing or not
    // finite, the 800 Hz initial value stays. It must be set before the frequency attachment
    // below, which uses it as its fallback.
    if (auto* freq = tree.getParameter (prefix + "_eq_freq"))
        band.freqDefault = finiteWithin (freq->convertFrom0to1 (freq->getDefaultValue()), eqresponse::bellMinHz,
                                         eqresponse::bellMaxHz, band.freqDefault);

    // Each attachment writes through a reference into this band's field, which stays valid because
    // the bands live in a member array. sendInitialUpdate fills the field at once, so the map
    // starts on the current values. A missing parameter gives a null attachment and leaves the
    // field at its initial value.
    auto attach = [&] (const char* suffix, float& field, juce::Range<float> range, float fallback)
    {
        auto* parameter = tree.getParameter (prefix + suffix);
        if (parameter == nullptr)
            return std::unique_ptr<juce::ParameterAttachment>();

        auto attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [&field, range, fallback] (float value)
        {
            field = finiteWithin (value, range.getStart(), range.getEnd(), fallback);
        });
        attachment->sendInitialUpdate();
        return attachment;
    };

    band.hpfAttachment = attach ("_eq_hpf", band.hpf, nodeRange (Node::Hpf), eqresponse::hpfMin);
    band.freqAttachment = attach ("_eq_freq", band.freq, nodeRange (Node::Bell), band.freqDefault);
    band.gainAttachment = attach ("_eq_gain", band.gain, { -eqresponse::bellMaxDb, eqresponse::bellMaxDb }, 0.0f);
    band.lpfAttachment = attach ("_eq_lpf", band.lpf, nodeRange (Node::Lpf), eqresponse::lpfMax);

    band.mute = tree.getRawParameterValue (prefix + "_mute");
    // Fixed strips get no active pointer; powered and hearTarget read a null pointer as always
    // active.
    band.active = i >= strips::numFixedStrips ? tree.getRawParameterValue (prefix + "_active") : nullptr;
}

void EqGraph::buildButtons()
{
    closeButton = makeLitKey (qcw::utf8 ("\xc3\x97 CLOSE"), qcw::bone, qcw::ink, "Back to the channel strips");
    closeButton->onClick = [this]
    {
        // onClose may be unset, in which case the button does nothing.
        if (onClose != nullptr)
            onClose();
    };

    shapesButton = makeLitKey ("SHAPES:ALL", qcw::accent, qcw::accentOn,
                                  "Which EQ shapes draw: ALL powered channels, or SOLO (the focused one)");
    shapesButton->onClick = [this]
    {
        shapesAll = ! shapesAll;
        shapesButton->setButtonText (shapesAll ? "SHAPES:ALL" : "SHAPES:SOLO");
        repaint();
    };

    hearButton = makeLitKey (hearText (hearAll), qcw::accent, qcw::accentOn,
                                "What you hear while the map is open: ALL = the full mix; FOCUS = only the focused "
                                "channel; BAND = focus, plus while dragging a node only that node's frequencies");
    hearButton->onClick = [this] { cycleHearMode(); };

    for (auto* button : { closeButton.get(), shapesButton.get(), hearButton.get() })
        addAndMakeVisible (button);
}

// The band's place counts the earlier bands of its group. The first uses the plain group tint, the
// second a brighter one, the third a darker one, and any later band the brightest.
juce::Colour EqGraph::bandTint (int band)
{
    const int group = strips::channelGroup (band);
    int place = 0;

    for (int other = 0; other < band; ++other)
        place += strips::channelGroup (other) == group ? 1 : 0;

    const auto tint = qcw::groupTint (group);
    switch (place)
    {
        case 0: return tint;
        case 1: return tint.brighter (0.35f);
        case 2: return tint.darker (0.3f);
        default: return tint.brighter (0.7f);
    }
}

juce::String EqGraph::hzText (float hz)
{
    return EqDial::frequencyText (hz);
}

//==============================================================================
bool EqGraph::powered (const Band& band) const
{
    // A band is powered only when it is active, its mute value is below 0.5 and its group is
    // switched on. A missing mute parameter counts as unpowered. The group index is clamped before
    // it indexes the array.
    const bool active = band.active == nullptr || rawSwitchOn (band.active);
    return active && band.mute != nullptr && rawNumber (band.mute, 1.0f) < 0.5f
           && rawSwitchOn (groupOn[(size_t) juce::jlimit (0, strips::numGroups - 1, band.group)]);
}

float EqGraph::bandDb (const Band& band, float w) const
{
    // The response is rebuilt from the current values and sample rate on every call, so nothing
    // stale is cached here.
    return eqresponse::Response (band.settings(), sampleRate).totalDb (w);
}

float EqGraph::filtersDb (const Band& band, float w) const
{
    return eqresponse::Response (band.settings(), sampleRate).filtersDb (w);
}

bool EqGraph::plotUsable() const noexcept
{
    return plotArea.getWidth() >= 1.0f && plotArea.getHeight() >= 1.0f;
}

float EqGraph::xOf (float hz) const noexcept
{
    // Inverse of 20 * 1000^t: 200 Hz gives ln 10 / ln 1000 = 1/3 of the width. Frequencies outside
    // 20 Hz to 20 kHz land outside the plot, since nothing is clamped here.
    return plotArea.getX() + std::log (hz / 20.0f) / decadesSpan * plotArea.getWidth();
}

float EqGraph::yOf (float db) const noexcept
{
    const float half = plotArea.getHeight() / 2.0f;
    // 0 dB sits on the vertical centre and ±18 dB on the edges. Example: a 200 px plot puts +9 dB
    // 50 px below its top.
    return plotArea.getY() + half - db / levelSpanDb * half;
}

juce::Point<float> EqGraph::nodePos (const Band& band, Node node) const
{
    const eqresponse::Response response (band.settings(), sampleRate);
    const float hz = band.frequency (node);
    const float w = eqresponse::prewarp (hz, sampleRate);
    // The bell node sits at the filters' response plus the bell's gain, which is what a drag
    // inverts. The corner nodes sit on the total curve at their corner frequency.
    const float level = node == Node::Bell ? response.filtersDb (w) + band.gain : response.totalDb (w);
    // Only y is clamped to the plot, so a node near an extreme frequency can still sit at the
    // plot's side edges.
    return { xOf (hz), juce::jlimit (plotArea.getY(), plotArea.getBottom(), yOf (level)) };
}

//==============================================================================
bool EqGraph::isCandidate (const Band& band) const
{
    return powered (band) && (shapesAll || band.index == focus);
}

EqGraph::Hit EqGraph::pick (juce::Point<float> mouse, bool withCurves) const
{
    Hit best;
    // Starting at the pick radius means only nodes nearer than 11 px (15 px when focused) can be
    // hit.
    float bestDistance = nodePickRadius;

    for (const auto& band : bands)
    {
        if (! isCandidate (band))
            continue;

        for (auto node : { Node::Bell, Node::Hpf, Node::Lpf })   // on a tie the earlier node wins
        {
            const float d = nodePos (band, node).getDistanceFrom (mouse) - (band.index == focus ? focusedNodeBonus : 0.0f);

            // The comparison is strict, so on equal distances the lower band and the earlier node
            // keep the hit.
            if (d < bestDistance)
                best = { band.index, node }, bestDistance = d;
        }
    }

    // Curves are tried only when no node was near and the caller asked for them.
    return (best.band >= 0 || ! withCurves) ? best : pickCurve (mouse);
}

EqGraph::Hit EqGraph::pickCurve (juce::Point<float> mouse) const
{
    if (! plotArea.contains (mouse))
        return {};

    // The inverse of xOf: t = 0.5 gives 20 * √1000 ≈ 632 Hz.
    const float t = juce::jlimit (0.0f, 1.0f, (mouse.x - plotArea.getX()) / plotArea.getWidth());
    const float w = eqresponse::prewarp (20.0f * std::pow (1000.0f, t), sampleRate);
    Hit best;
    float bestDistance = curvePickDistance;

    for (const auto& band : bands)
    {
        // Flat bands draw no visible curve, so they cannot be grabbed.
        if (! isCandidate (band) || eqresponse::isFlat (band.settings()))
            continue;

        const float d = std::abs (yOf (bandDb (band, w)) - mouse.y);

        if (d < bestDistance)
            best = { band.index, Node::Bell }, bestDistance = d;
    }

    return best;
}

//==============================================================================
void EqGraph::setFocus (int band)
{
    // Setting the same focus again returns early, so the dials are not torn down and rebuilt.
    if (band < -1 || band >= numBands || band == focus)
        return;

    focus = band;
    applyHearChannel();

    // The old dials are destroyed before the new band's dials are built, so no dial of the
    // previous band survives.
    for (auto& dial : dials)
        dial.reset();

    if (focus >= 0)
        buildDials (bands[(size_t) focus]);

    if (onFocusChanged != nullptr)
        onFocusChanged (focus);

    repaint();
}

void EqGraph::buildDials (const Band& band)
{
    const auto prefix = bandPrefix (band.index);
    // These defaults match what resetNode writes on a double-click.
    dials[0] = std::make_unique<EqDial> (processor, prefix + "_eq_hpf", "HPF", false, eqresponse::hpfMin, knobLnf);
    dials[1] = std::make_unique<EqDial> (processor, prefix + "_eq_freq", "FREQ", false, band.freqDefault, knobLnf);
    dials[2] = std::make_unique<EqDial> (processor, prefix + "_eq_gain", "GAIN", true, 0.0f, panLnf);
    dials[3] = std::make_unique<EqDial> (processor, prefix + "_eq_lpf", "LPF", false, eqresponse::lpfMax, knobLnf);

    for (auto& dial : dials)
    {
        dial->showValueOnHover = helpHover;
        dial->setBufferedToImage (true); // the map repaints every tick; a dial redraws only when it changes
        addAndMakeVisible (*dial);
    }

    // Lays out the new dials, which were created after the last layout.
    resized();
}

void EqGraph::setStripHover (int band)
{
    const int hovered = band >= 0 && band < numBands ? band : -1;

    if (hovered != stripHover)
    {
        stripHover = hovered;
        repaint();
    }
}

//==============================================================================
// The strip the engine should hear alone: the focused one in HEAR FOCUS and BAND, unless it is
// a user strip that no longer exists (the engine would play a silent strip).
int EqGraph::hearTarget() const
{
    if (hearMode == hearAll || focus < 0)
        return -1;

    const auto& band = bands[(size_t) focus];
    // A user strip that was removed makes the engine hear the full mix, even in FOCUS or BAND.
    return band.active == nullptr || rawSwitchOn (band.active) ? focus : -1;
}

void EqGraph::applyHearChannel()
{
    const int target = hearTarget();

    // The engine's values are written only when they differ.
    if (processor.getHearChannel() != target)
        processor.setHearChannel (target);

    // With no strip heard alone, any band filter is cleared as well.
    if (target < 0 && processor.getHearBandHz() != 0.0f)
        processor.setHearBandHz (0.0f);
}

void EqGraph::cycleHearMode()
{
    // Cycles ALL, FOCUS, BAND and back to ALL; leaving BAND clears the band filter.
    hearMode = (hearMode + 1) % 3;
    hearButton->setButtonText (hearText (hearMode));

    if (hearMode != hearBand)
        processor.setHearBandHz (0.0f);

    applyHearChannel();
    repaint();
}

void EqGraph::resetHear()
{
    hearMode = hearAll;
    hearButton->setButtonText (hearText (hearMode));
    // Unlike applyHearChannel, this writes both values unconditionally.
    processor.setHearChannel (-1);
    processor.setHearBandHz (0.0f);
    repaint();
}

void EqGraph::refresh()
{
    refreshDials();
    applyHearChannel();
    repaint();
}

void EqGraph::refreshDials()
{
    // The dials are usable only while the focused band is powered; otherwise they are dimmed to 35
    // %.
    const bool on = focus >= 0 && powered (bands[(size_t) focus]);

    for (auto& dial : dials)
    {
        if (dial == nullptr)
            continue;

        // Enabled state and alpha change only on a real change, since refresh runs every tick.
        if (dial->isEnabled() != on)
        {
            dial->setEnabled (on);
            dial->setAlpha (on ? 1.0f : 0.35f);
        }

        dial->refreshLabel();
    }
}

//==============================================================================
void EqGraph::mouseMove (const juce::MouseEvent& e)
{
    if (! plotUsable())
        return;

    // Hover uses curves as well as nodes, matching what a press would pick.
    const auto hit = pick (e.position, true);

    if (hit.band != hoverBand || hit.node != hoverNode)
    {
        hoverBand = hit.band;
        hoverNode = hit.node;
        repaint();
    }
}

void EqGraph::mouseExit (const juce::MouseEvent&)
{
    if (hoverBand >= 0)
    {
        hoverBand = -1;
        hoverNode = Node::Bell;
        repaint();
    }
}

void EqGraph::mouseDown (const juce::MouseEvent& e)
{
    if (! plotUsable())
        return;

    endDrag();   // a press while another drag is open (a second button) closes that one first
    const auto hit = pick (e.position, true);

    if (hit.band < 0)
        return;

    // Focus moves on any hit, including the second press of a double-click and unpowered bands. A
    // drag starts only on a single press of a powered band.
    setFocus (hit.band);

    if (e.getNumberOfClicks() > 1 || ! powered (bands[(size_t) hit.band]))
        return;

    startDrag (hit, e.position);
}

void EqGraph::startDrag (Hit hit, juce::Point<float> mouse)
{
    const auto& band = bands[(size_t) hit.band];
    dragBand = hit.band;
    dragNode = hit.node;
    // Keeps the node's offset from the pointer, so grabbing it off-centre does not make it jump.
    dragOffset = nodePos (band, hit.node) - mouse;

    if (auto* attachment = band.attachment (hit.node))
        attachment->beginGesture();
    // A bell drag opens two gestures, frequency and gain, and endDrag closes both.
    if (hit.node == Node::Bell && band.gainAttachment != nullptr)
        band.gainAttachment->beginGesture();

    if (hearMode == hearBand)
        processor.setHearBandHz (band.frequency (hit.node));
}

void EqGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0 || ! plotUsable())
        return;

    const auto& band = bands[(size_t) dragBand];
    const auto range = nodeRange (dragNode);
    const float t = (e.position.x + dragOffset.x - plotArea.getX()) / plotArea.getWidth();
    // A pointer left or right of the plot pins the node to its range's ends; inside, 20 * 1000^t
    // is clipped to the range. Example: t = 1/3 gives 200 Hz.
    const float hz = t < 0.0f ? range.getStart() : t > 1.0f ? range.getEnd() : range.clipValue (20.0f * std::pow (1000.0f, t));

    if (! std::isfinite (hz))
        return;

    if (auto* attachment = band.attachment (dragNode))
        attachment->setValueAsPartOfGesture (hz);

    if (dragNode == Node::Bell && band.gainAttachment != nullptr)
    {
        const float half = plotArea.getHeight() / 2.0f;
        // The inverse of yOf. Subtracting the filters' response at the new frequency makes the
        // bell node, drawn at filters plus gain, land under the pointer.
        const float wanted = (plotArea.getY() + half - (e.position.y + dragOffset.y)) / half * levelSpanDb;
        const float gain = wanted - filtersDb (band, eqresponse::prewarp (hz, sampleRate));

        if (std::isfinite (gain))
            band.gainAttachment->setValueAsPartOfGesture (juce::jlimit (-eqresponse::bellMaxDb, eqresponse::bellMaxDb, gain));
    }

    if (hearMode == hearBand)
        processor.setHearBandHz (hz);

    repaint();
}

void EqGraph::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

// What a release does; also when the map is hidden or destroyed mid-drag, so no host gesture
// stays open (it would keep the parameter touched and the undo engine refusing undo).
void EqGraph::endDrag()
{
    if (dragBand < 0)
        return;

    const auto& band = bands[(size_t) dragBand];

    if (auto* attachment = band.attachment (dragNode))
        attachment->endGesture();
    if (dragNode == Node::Bell && band.gainAttachment != nullptr)
        band.gainAttachment->endGesture();

    // Cleared only after the gestures are closed, because the attachments are looked up through
    // dragBand.
    dragBand = -1;
    // The band filter is cleared in every hear mode, not only in BAND.
    processor.setHearBandHz (0.0f);
    repaint();
}

void EqGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! plotUsable())
        return;

    // Curves are left out, so only a double-click on a node resets anything.
    const auto hit = pick (e.position, false);

    if (hit.band < 0 || ! powered (bands[(size_t) hit.band]))
        return;

    resetNode (bands[(size_t) hit.band], hit.node);
    repaint();
}

void EqGraph::resetNode (const Band& band, Node node)
{
    if (node == Node::Bell)
    {
        // The frequency and gain resets form a single undo step.
        const UndoEngine::ScopedBatch oneStep (undoEngine, UndoEngine::ScopedBatch::Mode::openStep);

        if (band.freqAttachment != nullptr)
            band.freqAttachment->setValueAsCompleteGesture (band.freqDefault);
        if (band.gainAttachment != nullptr)
            band.gainAttachment->setValueAsCompleteGesture (0.0f);
        return;
    }

    if (auto* attachment = band.attachment (node))
        attachment->setValueAsCompleteGesture (node == Node::Hpf ? eqresponse::hpfMin : eqresponse::lpfMax);
}
} // namespace tdx
