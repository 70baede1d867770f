// The EQ map's layout and drawing.
#include "editor/Analyzer.h"
#include "editor/EqGraph.h"

#include <cmath>

namespace tdx
{
namespace
{
// Horizontal spacing, in logical pixels, between the points at which drawCurves evaluates each
// band's response; a smaller step gives smoother curves but costs more response evaluations for
// every redraw.
constexpr float curveStepPx = 3.0f;

// One vertical frequency grid line and the short text that paintGrid draws beside it at the foot
// of the plot.
struct Tick
{
    float hz;
    const char* label;
};

// The labels are kept short so that each fits the 28 px wide label box that paintGrid gives it.
constexpr Tick ticks[] { { 20.0f, "20" },     { 50.0f, "50" },     { 100.0f, "100" }, { 250.0f, "250" },
                         { 500.0f, "500" },   { 1000.0f, "1k" },   { 2500.0f, "2k5" }, { 5000.0f, "5k" },
                         { 10000.0f, "10k" }, { 20000.0f, "20k" } };

// Gain levels, in dB, of the horizontal grid lines; paintGrid draws the 0 line stronger than the
// others.
constexpr int levelGridDb[] { 12, 6, 0, -6, -12 };

// A path closed along the 0 dB line, for the fill under a curve.
juce::Path closedAlong (const juce::Path& curve, juce::Rectangle<float> plot, float zeroY)
{
    // The curve's end is joined to the plot's right edge at zeroY, then to the left edge. The
    // filled area therefore lies between the curve and the 0 dB line, above it for boosts and
    // below it for cuts.
    auto area = curve;
    area.lineTo (plot.getRight(), zeroY);
    area.lineTo (plot.getX(), zeroY);
    area.closeSubPath();
    return area;
}

// The columns of `layer` that hold any colour, widened by two pixels all round, as one outline in
// its pixels: copying the layer only inside it leaves out transparent pixels, which copying would
// leave unchanged anyway.
juce::Path colouredColumns (const juce::Image& layer)
{
    // Extra rows kept above and below each coloured span, and extra columns kept on each side, so
    // the outline stays a margin clear of every coloured pixel.
    constexpr int widen = 2;
    const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readOnly);
    const auto w = (size_t) pixels.width;
    // Each column starts with top at the full height and bottom at 0, so a column with no coloured
    // pixel keeps top >= bottom and counts as empty below.
    std::vector<int> top (w, pixels.height), bottom (w, 0);

    for (int y = 0; y < pixels.height; ++y)
    {
        // Pixels are read as PixelARGB, which matches the ARGB image that refreshStillParts
        // creates for curvesImage.
        const auto* line = pixels.getLinePointer (y);
        for (size_t x = 0; x < w; ++x)
            if (reinterpret_cast<const juce::PixelARGB*> (line + (int) x * pixels.pixelStride)->getAlpha() != 0)
            {
                top[x] = juce::jmin (top[x], y);
                // Rows are scanned downwards, so the last write leaves one past the lowest
                // coloured row.
                bottom[x] = y + 1;
            }
    }

    std::vector<int> upper (w), lower (w);
    for (size_t x = 0; x < w; ++x)
    {
        int t = pixels.height, b = 0;
        // The window runs from x - 2 to x + 2 and is clipped at both ends; jmin (x, widen) keeps
        // the unsigned start from wrapping. At x = 1 the loop covers columns 0 to 3.
        for (size_t n = x - juce::jmin (x, (size_t) widen); n < juce::jmin (w, x + widen + 1); ++n)
            t = juce::jmin (t, top[n]), b = juce::jmax (b, bottom[n]);

        // An empty window gives upper = lower = 0, a column of no height. Otherwise the span grows
        // by widen on each side: top 10 and bottom 20 become 8 and 22.
        upper[x] = t < b ? t - widen : 0;
        lower[x] = t < b ? b + widen : 0;
    }

    // Along the tops left to right, back along the bottoms; an empty column has no height.
    juce::Path outline;
    // The outline gets corners only where the edge changes between neighbouring columns: a
    // vertical step at x from the old value to the new one. This keeps the path short for wide,
    // flat layers.
    outline.startNewSubPath (0.0f, (float) upper[0]);
    for (size_t x = 1; x < w; ++x)
        if (upper[x] != upper[x - 1])
            outline.lineTo ((float) x, (float) upper[x - 1]), outline.lineTo ((float) x, (float) upper[x]);
    // The top edge ends at x = w, the right side of the last column, then drops to that column's
    // bottom.
    outline.lineTo ((float) w, (float) upper[w - 1]);
    outline.lineTo ((float) w, (float) lower[w - 1]);
    // The bottoms are walked right to left, with the steps mirrored, so the sub-path closes
    // without crossing itself.
    for (size_t x = w - 1; x > 0; --x)
        if (lower[x] != lower[x - 1])
            outline.lineTo ((float) x, (float) lower[x]), outline.lineTo ((float) x, (float) lower[x - 1]);
    outline.lineTo (0.0f, (float) lower[0]);
    outline.closeSubPath();
    return outline;
}

// Builds the text for the drag or hover readout: the band label, then the node's values. Filter
// nodes show only their cutoff. The bell shows frequency and gain, with one decimal and a '+'
// before zero or positive gains, so 3 dB reads "+3.0 dB" and -2.5 dB reads "-2.5 dB".
juce::String readoutText (const EqGraph::Band& band, EqGraph::Node node)
{
    auto text = band.label + "  ";

    switch (node)
    {
        case EqGraph::Node::Hpf: return text + "HPF " + EqGraph::hzText (band.hpf) + " Hz";
        case EqGraph::Node::Lpf: return text + "LPF " + EqGraph::hzText (band.lpf) + " Hz";
        // The bell breaks out of the switch to reach the shared return below.
        case EqGraph::Node::Bell: break;
    }

    return text + EqGraph::hzText (band.freq) + " Hz  " + (band.gain >= 0.0f ? "+" : "") + juce::String (band.gain, 1) + " dB";
}
} // namespace

//==============================================================================
void EqGraph::resized()
{
    // The layout keeps 8 px on each side and 6 px at the top and bottom. Every size is clamped at
    // 0, so a map too small for its parts gives empty rectangles rather than negative ones.
    const auto b = getLocalBounds();
    const int x = b.getX(), y = b.getY();
    const int innerW = juce::jmax (0, b.getWidth() - 16), innerH = juce::jmax (0, b.getHeight() - 12);
    const int right = x + 8 + innerW;

    // Header: the buttons right-aligned, the title left of them.
    const int headerH = juce::jmin (innerH, 30);
    // The buttons stand 7 px down from the top edge and are 2 px shorter than the header.
    const int buttonY = y + 7, buttonH = juce::jmax (0, headerH - 2);
    int rest = innerW;
    int edge = right;
    // Takes the gap, then the width, off the right edge. Each is capped by the inner width still
    // left, so on a narrow map the later buttons shrink to nothing rather than run past the left
    // margin. With innerW 300, close takes 104, shapes 8 + 120, and hear gets only 60 of its 120.
    auto place = [&] (juce::Component& button, int gap, int width)
    {
        const int g = juce::jmin (rest, gap);
        rest -= g, edge -= g;
        const int w = juce::jmin (rest, width);
        rest -= w, edge -= w;
        button.setBounds (edge, buttonY, w, buttonH);
    };
    place (*closeButton, 0, 104);
    place (*shapesButton, 8, 120);
    place (*hearButton, 8, 120);
    // The title runs from the left margin to wherever the hear button starts, so it must be placed
    // after the buttons.
    titleArea = { x + 8, y + 6, juce::jmax (0, hearButton->getX() - (x + 8)), headerH };

    // Body: the plot, a gap of 8, the info column.
    const int gap = juce::jmin (innerH - headerH, 4);
    // bodyH cannot go negative: headerH is at most innerH, and gap is at most what is left of
    // innerH after the header.
    const int top = y + 6 + headerH + gap, bodyH = innerH - headerH - gap;
    // The info column takes up to 112 px on the right. The plot gets the remainder minus an 8 px
    // gap, and the gap itself shrinks when less than 8 px is left.
    const int infoW = juce::jmin (innerW, 112);
    infoArea = { right - infoW, top, infoW, bodyH };
    const int plotW = innerW - infoW - juce::jmin (innerW - infoW, 8);
    plotArea = juce::Rectangle<int> (x + 8, top, plotW, bodyH).toFloat();

    // The dials share the column below its title strip.
    const int columnH = juce::jmax (0, bodyH - 8);
    // Below a 22 px title strip, the column height is split into quarters. Integer division may
    // leave up to 3 px unused at the bottom.
    const int titleStrip = juce::jmin (columnH, 22);
    const int share = (columnH - titleStrip) / 4;
    int dialY = top + titleStrip + 4, left = columnH - titleStrip;

    for (auto& dial : dials)
    {
        // A null dial takes no share, so the dials after it move up.
        if (dial == nullptr)
            continue;

        // Each dial gets one quarter of the height, or whatever is left if that is less.
        const int h = juce::jmin (left, share);
        dial->setBounds (infoArea.getX() + 6, dialY, juce::jmax (0, infoW - 12), h);
        dialY += h, left -= h;
    }
}

//==============================================================================
void EqGraph::paint (juce::Graphics& g)
{
    // A non-finite or non-positive analyser rate falls back to 48000. sampleRate feeds the curve
    // responses and the curves key.
    const double rate = processor.analyserSampleRate();
    sampleRate = std::isfinite (rate) && rate > 0.0 ? rate : 48000.0;

    // The background and the 1 px frame are drawn first, so every later layer lies over them.
    g.setColour (qcw::ink2);
    g.fillRect (getLocalBounds());
    g.setColour (qcw::rule);
    g.drawRect (getLocalBounds(), 1);

    paintTitle (g);
    paintGrid (g);

    if (! plotUsable())   // a map too small to hold a plot shows its frame only
        return;

    // This order stacks the analyser trace under the curves, the nodes over the curves, and the
    // readout over the nodes.
    paintOutputTrace (g);
    paintCurves (g);
    paintNodes (g);
    paintReadout (g);
    paintInfoColumn (g);
}

// An unpowered band is drawn in the mute colour instead of its own tint.
juce::Colour EqGraph::outlineTint (const Band& band) const
{
    return powered (band) ? band.tint : juce::Colour (qcw::mute);
}

void EqGraph::paintTitle (juce::Graphics& g) const
{
    g.setFont (qcw::mono (13.0f, true));
    g.setColour (qcw::mute2);
    g.drawText ("EQ MAP // INTERACTIVE", titleArea, juce::Justification::centredLeft, true);

    // With no focused band, only the fixed title is drawn.
    if (focus < 0)
        return;

    const auto& band = bands[(size_t) focus];
    const bool on = powered (band);
    g.setColour (outlineTint (band));
    // The band's label starts 150 px right of the title's start. An unpowered band's label is
    // marked as powered off.
    g.drawText (band.label + (on ? "" : "  //  POWERED OFF"),
                juce::Rectangle<int> (titleArea.getX() + 150, titleArea.getY(), juce::jmax (0, titleArea.getWidth() - 150),
                                      titleArea.getHeight()),
                juce::Justification::centredLeft, true);
}

void EqGraph::paintGrid (juce::Graphics& g) const
{
    g.setFont (qcw::mono (8.0f, false));
    const float bottom = plotArea.getBottom();

    for (const auto& tick : ticks)
    {
        // Flooring puts each hairline on a whole pixel, so it stays sharp.
        const float x = std::floor (xOf (tick.hz));
        g.setColour (qcw::rule.withAlpha (0.55f));
        g.drawVerticalLine ((int) x, plotArea.getY(), bottom - 1.0f);
        // Right of its line; the last one, which would run past the plot, left of it.
        const bool fits = x + 2.0f + 28.0f <= plotArea.getRight();
        g.setColour (qcw::mute2);
        g.drawText (tick.label, juce::Rectangle<float> (fits ? x + 2.0f : x - 30.0f, bottom - 11.0f, 28.0f, 10.0f),
                    fits ? juce::Justification::topLeft : juce::Justification::topRight, true);
    }

    for (int db : levelGridDb)
    {
        // Each level label sits just above its line, flush with the plot's right edge.
        const float y = std::floor (yOf ((float) db));
        g.setColour (qcw::rule.withAlpha (db == 0 ? 0.9f : 0.5f));
        g.drawHorizontalLine ((int) y, plotArea.getX(), plotArea.getRight());
        g.setColour (qcw::mute2);
        g.drawText ((db > 0 ? "+" : "") + juce::String (db),
                    juce::Rectangle<float> (plotArea.getRight() - 24.0f, y - 10.0f, 22.0f, 10.0f), juce::Justification::topRight, true);
    }
}

void EqGraph::paintOutputTrace (juce::Graphics& g) const
{
    // With the analyser off, no trace is drawn at all.
    if (! analyzer.enabled)
        return;

    const auto& bins = analyzer.traces[Analyzer::outTrace].bins;
    juce::Path line;

    for (int j = 0; j < Analyzer::numBins; ++j)
    {
        // Bins are spread evenly from the plot's left edge to its right edge, so the first bin
        // sits at x and the last at the right edge. A bin's value is the fraction of the plot's
        // height measured up from the bottom: 0 lies on the bottom edge and 1 on the top edge.
        const juce::Point<float> point { plotArea.getX() + (float) j * plotArea.getWidth() / (float) (Analyzer::numBins - 1),
                                         plotArea.getBottom() - plotArea.getHeight() * bins[(size_t) j] };
        j == 0 ? line.startNewSubPath (point) : line.lineTo (point);
    }

    // The fill under the trace is closed along the plot's bottom, not along the 0 dB line.
    auto area = line;
    area.lineTo (plotArea.getBottomRight());
    area.lineTo (plotArea.getBottomLeft());
    area.closeSubPath();
    g.setColour (qcw::accent.withAlpha (0.08f));
    g.fillPath (area);
    g.setColour (qcw::accent.withAlpha (0.45f));
    g.strokePath (line, juce::PathStrokeType (1.0f));
}

// True for the band under the mouse on the map, the band whose strip is hovered, or the band being
// dragged.
bool EqGraph::isHighlighted (int band) const noexcept
{
    return band == hoverBand || band == stripHover || band == dragBand;
}

// A powered band with a flat response draws a curve only when it is focused. Any other powered
// band draws one when all shapes are shown, when it is focused, or when it is highlighted.
bool EqGraph::isCurveDrawn (const Band& band) const
{
    if (! powered (band))
        return false;

    if (eqresponse::isFlat (band.settings()))
        return band.index == focus;

    return shapesAll || band.index == focus || isHighlighted (band.index);
}

// Everything the curves and nodes depend on, as numbers; they are redrawn when any of them changes.
void EqGraph::describeCurves (std::vector<float>& key, float scale) const
{
    // The key is cleared first because refreshStillParts keeps reusing the same two vectors.
    key.clear();
    for (float value : { scale, plotArea.getX(), plotArea.getY(), plotArea.getWidth(), plotArea.getHeight(), (float) sampleRate,
                         (float) focus, (float) hoverBand, (float) (int) hoverNode, (float) stripHover, (float) dragBand,
                         shapesAll ? 1.0f : 0.0f })
        key.push_back (value);

    for (const auto& band : bands)
        for (float value : { powered (band) ? 1.0f : 0.0f, band.hpf, band.freq, band.gain, band.lpf })
            key.push_back (value);
}

void EqGraph::refreshStillParts (float scale)
{
    describeCurves (nextCurvesKey, scale);

    // Nothing is redrawn when no input has changed and an image already exists.
    if (nextCurvesKey == curvesKey && curvesImage.isValid())
        return;

    // The image covers the plot in physical pixels, rounded up, plus one. A plot 300.5 px wide at
    // scale 2 gives 601 + 1 = 602.
    const int w = juce::roundToInt (std::ceil (plotArea.getWidth() * scale)) + 1;
    const int h = juce::roundToInt (std::ceil (plotArea.getHeight() * scale)) + 1;

    // An image of the same size is cleared and reused; a size change makes a new, cleared ARGB
    // image.
    if (curvesImage.getWidth() != w || curvesImage.getHeight() != h)
        curvesImage = juce::Image (juce::Image::ARGB, w, h, true);
    else
        curvesImage.clear (curvesImage.getBounds());

    {
        // The inner block ends the Graphics before colouredColumns reads the image's pixels.
        juce::Graphics layer (curvesImage);
        // This moves the plot's top-left corner to the image origin and turns logical pixels into
        // physical ones.
        layer.addTransform (juce::AffineTransform::translation (-plotArea.getX(), -plotArea.getY()).scaled (scale));
        drawCurves (layer);
    }

    // The cover, the node shapes and the key are all brought up to date together, at the same
    // scale. The swap then leaves the old key vector to be reused as the next scratch buffer.
    curvesCover = colouredColumns (curvesImage);
    shapeNodes (scale);
    std::swap (curvesKey, nextCurvesKey);
}

void EqGraph::paintCurves (juce::Graphics& g)
{
    // Physical pixels per logical pixel for this context. The same value sizes the cached image
    // and is part of the key.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    refreshStillParts (scale);

    // Placed on whole device pixels: a resampled copy would blur the lines.
    const auto placement = juce::AffineTransform::scale (1.0f / scale).translated (plotArea.getX(), plotArea.getY());
    const juce::Graphics::ScopedSaveState state (g);
    // Clipping to the cover skips the transparent parts of the image. Outside the cover, copying
    // would leave the pixels unchanged anyway.
    g.reduceClipRegion (curvesCover, placement);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImageTransformed (curvesImage, placement);
}

void EqGraph::drawCurves (juce::Graphics& g) const
{
    // Curves are indexed by band index, so they can be painted in any order after sampling.
    std::array<juce::Path, numBands> curves;
    std::vector<std::pair<int, eqresponse::Response>> drawn;

    for (const auto& band : bands)
        if (isCurveDrawn (band))
            drawn.emplace_back (band.index, eqresponse::Response (band.settings(), sampleRate));

    if (drawn.empty())
        return;

    // Sampled every 3 px; the last sample may fall up to 3 px short of the right edge.
    for (float x = plotArea.getX(); x <= plotArea.getRight(); x += curveStepPx)
    {
        const bool first = x == plotArea.getX();
        // t is the sample's position across the plot, clamped to 0..1.
        const float t = juce::jlimit (0.0f, 1.0f, (x - plotArea.getX()) / plotArea.getWidth());
        // The position maps logarithmically onto 20 Hz to 20 kHz: t = 0 gives 20 Hz, t = 1 gives
        // 20000 Hz, and t = 0.5 gives about 632 Hz. The frequency then goes through
        // eqresponse::prewarp at the current sample rate.
        const float w = eqresponse::prewarp (20.0f * std::pow (1000.0f, t), sampleRate);

        for (const auto& [index, response] : drawn)
        {
            // Values outside the plot's range are pinned to its top or bottom edge.
            const juce::Point<float> point { x, juce::jlimit (plotArea.getY(), plotArea.getBottom(), yOf (response.totalDb (w))) };
            auto& curve = curves[(size_t) index];
            first ? curve.startNewSubPath (point) : curve.lineTo (point);
        }
    }

    const float zeroY = yOf (0.0f);
    auto paintCurve = [&] (int index, float fillAlpha, float strokeAlpha, float thickness)
    {
        const auto& tint = bands[(size_t) index].tint;
        g.setColour (tint.withAlpha (fillAlpha));
        g.fillPath (closedAlong (curves[(size_t) index], plotArea, zeroY));
        g.setColour (tint.withAlpha (strokeAlpha));
        g.strokePath (curves[(size_t) index], juce::PathStrokeType (thickness));
    };

    // The faint, non-highlighted curves are painted first and the highlighted ones over them. The
    // focused band is left out of both passes and painted last, thickest and on top.
    for (const bool highlightedPass : { false, true })
        for (const auto& [index, response] : drawn)
            if (index != focus && isHighlighted (index) == highlightedPass)
                paintCurve (index, highlightedPass ? 0.18f : 0.08f, highlightedPass ? 0.95f : 0.4f, highlightedPass ? 2.2f : 1.2f);

    if (focus >= 0 && isCurveDrawn (bands[(size_t) focus]))
        paintCurve (focus, 0.16f, 1.0f, 2.4f);
}

void EqGraph::paintNodes (juce::Graphics& g) const
{
    for (const auto& node : nodeShapes)
    {
        // The framework sizes a path's coverage table to the clip, otherwise the whole map.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (node.area);
        g.setColour (node.fill);
        g.fillPath (node.shape);
        g.setColour (node.edge);
        g.fillPath (node.outline);
    }
}

// The nodes are rebuilt whenever the cached curves are redrawn. Other bands get nodes only when
// all shapes are shown; the focused band's nodes are added last, so they are painted on top.
void EqGraph::shapeNodes (float scale)
{
    nodeShapes.clear();

    if (shapesAll)
        for (const auto& band : bands)
            if (band.index != focus && powered (band))
                shapeBandNodes (band, band.index == hoverBand || band.index == stripHover ? 1.0f : 0.55f, scale);

    if (focus >= 0 && powered (bands[(size_t) focus]))
        shapeBandNodes (bands[(size_t) focus], 1.0f, scale);
}

// The outline is the 1 px stroke as the framework would build it at `scale`.
void EqGraph::shapeBandNodes (const Band& band, float alpha, float scale)
{
    const bool near = band.index == focus || band.index == hoverBand || band.index == stripHover;

    for (auto node : { Node::Hpf, Node::Lpf, Node::Bell })
    {
        // s is half the marker's size: 10 for the hovered node, 7.5 for the other nodes of a
        // focused or hovered band, and 6 otherwise.
        const float s = band.index == hoverBand && node == hoverNode ? 10.0f : near ? 7.5f : 6.0f;
        const auto p = nodePos (band, node);
        NodeShape drawn { {}, {}, {}, band.tint.withAlpha (alpha), qcw::ink.withAlpha (alpha) };

        // The high-pass triangle points right and the low-pass triangle points left; the bell is a
        // circle.
        if (node == Node::Hpf)
            drawn.shape.addTriangle (p.x - s, p.y - s, p.x - s, p.y + s, p.x + s, p.y);
        else if (node == Node::Lpf)
            drawn.shape.addTriangle (p.x + s, p.y - s, p.x + s, p.y + s, p.x - s, p.y);
        else
            drawn.shape.addEllipse (p.x - s, p.y - s, 2.0f * s, 2.0f * s);

        // The outline is filled with the edge colour in paintNodes, rather than stroked at paint
        // time.
        juce::PathStrokeType (1.0f).createStrokedPath (drawn.outline, drawn.shape, {}, scale);
        // One spare pixel around the outline's integer bounds becomes the clip used when the node
        // is painted.
        drawn.area = drawn.outline.getBounds().getSmallestIntegerContainer().expanded (1);
        nodeShapes.push_back (std::move (drawn));
    }
}

void EqGraph::paintReadout (juce::Graphics& g) const
{
    const bool dragging = dragBand >= 0;
    // A drag takes precedence over a hover, and its node is shown instead.
    const int index = dragging ? dragBand : hoverBand;

    if (index < 0 || index >= numBands)
        return;

    const auto& band = bands[(size_t) index];
    const auto node = dragging ? dragNode : hoverNode;
    const auto p = nodePos (band, node);
    const auto text = readoutText (band, node);
    const auto font = qcw::mono (10.0f, true);
    // The box is the text width, rounded, plus 6 px of padding on each side.
    const float width = (float) juce::roundToInt (qcw::textWidth (font, text)) + 12.0f;

    // The box goes 12 px right of the node and flips to the left if it would pass the plot's right
    // edge. It goes 22 px above the node and flips to 12 px below if it would rise past the plot's
    // top.
    float left = p.x + 12.0f;
    if (left + width > plotArea.getRight())
        left = p.x - 12.0f - width;
    float top = p.y - 22.0f;
    if (top < plotArea.getY())
        top = p.y + 12.0f;

    const juce::Rectangle<float> box { left, top, width, 16.0f };
    g.setColour (qcw::ink.withAlpha (0.92f));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (outlineTint (band));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setColour (qcw::bone);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}

void EqGraph::paintInfoColumn (juce::Graphics& g) const
{
    const auto inner = [this] (int top, int height)
    { return juce::Rectangle<int> (infoArea.getX() + 4, top, juce::jmax (0, infoArea.getWidth() - 8), height); };

    // With no focused band, the column shows only a prompt of up to three lines.
    if (focus < 0)
    {
        g.setFont (qcw::mono (9.0f, false));
        g.setColour (qcw::mute);
        g.drawFittedText ("CLICK A RAIL\nOR A NODE\nTO FOCUS", inner (infoArea.getY() + 4, juce::jmax (0, infoArea.getHeight() - 8)),
                          juce::Justification::centred, 3);
        return;
    }

    const auto& band = bands[(size_t) focus];
    const bool on = powered (band);
    const auto a = infoArea.toFloat();
    // Inset by 1.5 px, the card's 1 px border lies on whole pixels inside the column.
    const juce::Rectangle<float> card { a.getX() + 1.5f, a.getY() + 1.5f, juce::jmax (0.0f, a.getWidth() - 3.0f),
                                        juce::jmax (0.0f, a.getHeight() - 3.0f) };
    g.setColour (qcw::ink3);
    g.fillRoundedRectangle (card, 6.0f);
    g.setColour (outlineTint (band).withAlpha (0.75f));
    g.drawRoundedRectangle (card, 6.0f, 1.0f);

    g.setFont (qcw::mono (12.0f, true));
    g.setColour (on ? qcw::bone : qcw::mute);
    // The label fills a strip at most 22 px tall at the top of the card, dimmed when the band is
    // unpowered.
    g.drawFittedText (band.label, inner (infoArea.getY(), juce::jmin (juce::jmax (0, infoArea.getHeight()), 22)),
                      juce::Justification::centred, 1);
}
} // namespace tdx
