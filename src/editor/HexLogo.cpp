/*
 * Holds the mark as SVG path data in a 300 x 300 view box and uses it in three ways. Wrapped in a
 * complete SVG document, it is parsed once into a Drawable that the component paints, centred in
 * its bounds. The same data becomes a Path with the even-odd rule. tiledLogoBackground stamps that
 * Path in faint, hue-shifted copies over an ink background, rotated about the image centre.
 */
#include "editor/HexLogo.h"
#include "editor/Style.h"

#include <cmath>

namespace tdx
{
namespace
{
constexpr float tileTurn = -0.0523599f; // -3 degrees, as the title
constexpr float tileSize = 58.0f;
constexpr float tileAlpha = 0.033f;
constexpr float columnPitch = 118.0f, rowPitch = 104.0f, rowOffset = 26.0f;

// Neighbouring tiles drift a little in hue, so the pattern reads as woven rather than stamped.
juce::Colour tileColour (int row, int column)
{
    const auto r = (float) row, k = (float) column;
    const float hueShift = 0.03f * std::sin (0.35f * r - 0.6f * k) + 0.055f * std::sin (0.9f * k + 1.4f * r);
    return qcw::accent.colour().withRotatedHue (hueShift).withAlpha (tileAlpha);
}
} // namespace

const char* const HexLogo::pathData =
    "M150 10 L271.24 80 L271.24 220 L150 290 L28.76 220 L28.76 80 Z "
    "M150 34 L250.46 92 L250.46 208 L150 266 L49.54 208 L49.54 92 Z "
    "M88 96 H212 V124 H164 V214 L150 236 L136 214 V124 H88 Z";

juce::String HexLogo::svgText()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 300 300\">"
           "<path fill-rule=\"evenodd\" clip-rule=\"evenodd\" fill=\"#69AFBF\" d=\""
           + juce::String (pathData) + "\"/></svg>";
}

juce::Path HexLogo::path()
{
    auto mark = juce::Drawable::parseSVGPath (pathData);
    // The even-odd rule makes the inner outline and the T cut holes in the outer shape.
    mark.setUsingNonZeroWinding (false);
    return mark;
}

HexLogo::HexLogo()
{
    // If parsing fails, drawable stays null and paint draws nothing.
    if (auto svg = juce::XmlDocument::parse (svgText()))
        drawable = juce::Drawable::createFromSVG (*svg);

    // The logo takes no clicks, for itself or its children.
    setInterceptsMouseClicks (false, false);
}

void HexLogo::paint (juce::Graphics& g)
{
    if (drawable != nullptr)
        drawable->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

juce::Image tiledLogoBackground (const juce::Path& mark, int width, int height)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    g.fillAll (qcw::ink);

    const auto bounds = mark.getBounds();
    const float extent = juce::jmax (bounds.getWidth(), bounds.getHeight());

    // A path with no usable extent leaves the plain ink fill.
    if (! (std::isfinite (extent) && extent > 0.0f))
        return image;

    g.addTransform (juce::AffineTransform::rotation (tileTurn, (float) width * 0.5f, (float) height * 0.5f));

    // The grid starts at -1 so that tiles also cover the top and left edges.
    for (int row = -1; row <= 9; ++row)
    {
        for (int column = -1; column <= 14; ++column)
        {
            const float offset = (row % 2 == 1) ? columnPitch * 0.5f : 0.0f; // row -1 is not offset
            const float cx = columnPitch * (float) column + offset;
            const float cy = rowPitch * (float) row + rowOffset;
            // Centres the mark on the origin, scales its longer side to 58 px, then moves it to
            // the cell's centre.
            const auto place = juce::AffineTransform::translation (-bounds.getCentreX(), -bounds.getCentreY())
                                   .scaled (tileSize / extent)
                                   .translated (cx, cy);
            g.setColour (tileColour (row, column));
            g.fillPath (mark, place);
        }
    }

    return image;
}
} // namespace tdx
