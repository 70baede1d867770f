#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tdx
{
// The maker's mark: a hexagon ring around a T, drawn from vector path data in a 300 x 300 box.
// The same path is tiled, faintly, over the main view's background.
class HexLogo : public juce::Component
{
public:
    HexLogo();

    void paint (juce::Graphics&) override;

    // SVG path data of the mark (even-odd fill), in its 300 x 300 view box.
    static const char* const pathData;
    // The whole SVG document of the mark, in the accent colour.
    static juce::String svgText();
    // The mark as a path with the even-odd rule.
    static juce::Path path();

    std::unique_ptr<juce::Drawable> drawable; // empty when the SVG text does not parse
};

// A width x height image filled with the editor's ink and the mark tiled across it, slightly
// turned; a path with no extent draws no tiles.
juce::Image tiledLogoBackground (const juce::Path& mark, int width, int height);
} // namespace tdx
