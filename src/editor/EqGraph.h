#pragma once

#include "editor/Dials.h"
#include "editor/EditorSurface.h"
#include "editor/HideWatch.h"
#include "editor/Style.h"
#include "engine/eq/EqResponse.h"

#include <array>
#include <functional>
#include <memory>

namespace tdx
{
class Analyzer;
class UndoEngine;

// The EQ map: the equalisers of all fourteen strips on one logarithmic frequency plot, over the
// output spectrum. Each strip's high-pass corner, low-pass corner and bell are nodes the user
// drags; the focused strip also gets four dials. SHAPES chooses which curves are drawn and
// pickable, HEAR what the engine lets through while the map is open. Message thread only.
class EqGraph : public juce::Component
{
public:
    static constexpr int numBands = strips::numStrips;
    static constexpr float levelSpanDb = 18.0f;    // the plot runs +-18 dB

    enum class Node { Bell = 0, Hpf = 1, Lpf = 2 };
    enum HearMode { hearAll = 0, hearFocus = 1, hearBand = 2 };

    // One strip's equaliser as the map sees it; the four values mirror the parameters.
    struct Band
    {
        int index = 0;          // strip index 0..13
        int group = 0;          // in TundrelProcessor::groups order
        juce::String label;
        juce::Colour tint;
        float freqDefault = 800.0f;
        float hpf = eqresponse::hpfMin, freq = 800.0f, gain = 0.0f, lpf = eqresponse::lpfMax;
        std::unique_ptr<juce::ParameterAttachment> hpfAttachment, freqAttachment, gainAttachment, lpfAttachment;
        const std::atomic<float>* mute = nullptr;     // the strip's power (1 = off)
        const std::atomic<float>* active = nullptr;   // user strips only

        eqresponse::Settings settings() const noexcept { return { hpf, freq, gain, lpf }; }
        juce::ParameterAttachment* attachment (Node) const noexcept;
        float frequency (Node) const noexcept;
    };

    EqGraph (EditorSurface&, Analyzer&, KnobLnf&, PanLnf&);
    ~EqGraph() override;

    bool powered (const Band&) const;
    float bandDb (const Band&, float w) const;      // w: a prewarped frequency
    float filtersDb (const Band&, float w) const;   // high-pass and low-pass only
    juce::Point<float> nodePos (const Band&, Node) const;

    // -1 for none; any other value outside the bands is ignored.
    void setFocus (int band);
    // The band of the strip rail under the mouse (-1 for none); repaints when it changes.
    void setStripHover (int band);

    // What the editor's timer calls while the map is shown: the dials follow their band's power,
    // their labels are refreshed, the engine hears only a strip that exists, and the map repaints.
    void refresh();
    // Leaving the map view: HEAR back to ALL, and the engine hears the full mix again.
    void resetHear();

    // Frequency text of the read-out: 999, 1.0k, 12.5k.
    static juce::String hzText (float hz);
    // Group tint varied by the band's place among the bands of its group.
    static juce::Colour bandTint (int band);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    EditorSurface& processor;
    Analyzer& analyzer;
    KnobLnf& knobLnf;
    PanLnf& panLnf;

    std::array<Band, numBands> bands;
    std::array<std::unique_ptr<EqDial>, 4> dials;   // HPF, FREQ, GAIN, LPF of the focused band

    std::unique_ptr<SquareButton> closeButton, shapesButton;
    bool shapesAll = true;
    std::unique_ptr<SquareButton> hearButton;
    int hearMode = hearAll;

    std::function<void()> onClose;
    std::function<void (int)> onFocusChanged;
    UndoEngine* undoEngine = nullptr;
    bool helpHover = false;

    int focus = -1, stripHover = -1, hoverBand = -1;
    Node hoverNode = Node::Bell;
    int dragBand = -1;
    Node dragNode = Node::Bell;
    juce::Point<float> dragOffset;

    double sampleRate = 48000.0;
    juce::Rectangle<int> titleArea, infoArea;
    juce::Rectangle<float> plotArea;

private:
    struct Hit
    {
        int band = -1;
        Node node = Node::Bell;
    };

    void buildBand (int index);
    void buildButtons();
    void buildDials (const Band&);
    void cycleHearMode();

    bool plotUsable() const noexcept;
    float xOf (float hz) const noexcept;
    float yOf (float db) const noexcept;
    bool isCandidate (const Band&) const;
    Hit pick (juce::Point<float>, bool withCurves) const;
    Hit pickCurve (juce::Point<float>) const;

    void startDrag (Hit, juce::Point<float> mouse);
    void endDrag();
    void resetNode (const Band&, Node);

    int hearTarget() const;
    void applyHearChannel();
    void refreshDials();

    void paintTitle (juce::Graphics&) const;
    void paintGrid (juce::Graphics&) const;
    void paintOutputTrace (juce::Graphics&) const;
    void paintCurves (juce::Graphics&);
    void refreshStillParts (float scale);
    void drawCurves (juce::Graphics&) const;
    void describeCurves (std::vector<float>& key, float scale) const;
    void paintNodes (juce::Graphics&) const;
    void shapeNodes (float scale);
    void shapeBandNodes (const Band&, float alpha, float scale);
    void paintReadout (juce::Graphics&) const;
    void paintInfoColumn (juce::Graphics&) const;
    bool isHighlighted (int band) const noexcept;
    bool isCurveDrawn (const Band&) const;
    juce::Colour outlineTint (const Band&) const;

    std::array<const std::atomic<float>*, strips::numGroups> groupOn {};

    // A node as drawn: its shape, the outline its stroke fills, and the area the two cover.
    struct NodeShape
    {
        juce::Path shape, outline;
        juce::Rectangle<int> area;
        juce::Colour fill, edge;
    };

    // The curves and nodes change far less often than the map repaints (every tick, for the
    // spectrum under them), and drawing them is most of a paint: the curves are drawn into an
    // image, which is copied only where it holds any colour, and the nodes' paths are built once;
    // both are kept for as long as everything they show stays the same.
    juce::Image curvesImage;
    juce::Path curvesCover;   // the columns of the image that hold colour, in its pixels
    std::vector<NodeShape> nodeShapes;
    std::vector<float> curvesKey, nextCurvesKey;
    HideWatch hideWatch { *this, [this] { endDrag(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqGraph)
};
} // namespace tdx
