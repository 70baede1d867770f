#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the main view puts the panels that open for one strip card. Plain geometry.
namespace tdx::placement
{
inline constexpr int sidePanelGap = 6;     // between a card and its panel
inline constexpr int sidePanelMargin = 12; // kept free at the main view's right edge
inline constexpr int sidePanelDrop = 26;   // below the card's top
inline constexpr int stripRowGap = 4;      // below the group band

// A side panel of `size` beside `card`: right of it when it fits before the margin, else left of
// it; its top a little below the card's, moved up so it ends inside `stripArea`, but never above
// `groupBand` (that bound wins when the two cross).
juce::Rectangle<int> besideCard (juce::Rectangle<int> card, juce::Point<int> size, int viewWidth,
                                 juce::Rectangle<int> groupBand, juce::Rectangle<int> stripArea);

// The TWEAK panel's bounds in the area below the cards: taller by `expertRise` on its expert page,
// ending at the same bottom.
juce::Rectangle<int> tweakPanel (juce::Rectangle<int> area, bool expertPage, int expertRise);
} // namespace tdx::placement
