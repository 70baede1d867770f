/*
 * Plain geometry for the panels of one strip card: a side panel placed right or left of the card
 * and clamped vertically, and the TWEAK panel raised on its expert page.
 */
#include "editor/PanelPlacement.h"

namespace tdx::placement
{
juce::Rectangle<int> besideCard (juce::Rectangle<int> card, juce::Point<int> size, int viewWidth,
                                 juce::Rectangle<int> groupBand, juce::Rectangle<int> stripArea)
{
    const int right = card.getRight() + sidePanelGap;
    // With the card's right edge at 400 the panel would start at 406; a 200 px panel in a 600 px
    // view would end at 606, past 588, so it goes left, starting at card.getX() - 206.
    const int x = right + size.x <= viewWidth - sidePanelMargin ? right : card.getX() - sidePanelGap - size.x;

    const int lowest = groupBand.getBottom() + stripRowGap;
    // The jmax is applied last, so when the strip area is too short the group band bound decides.
    const int y = juce::jmax (lowest, juce::jmin (card.getY() + sidePanelDrop, stripArea.getBottom() - size.y));
    return { x, y, size.x, size.y };
}

juce::Rectangle<int> tweakPanel (juce::Rectangle<int> area, bool expertPage, int expertRise)
{
    if (! expertPage)
        return area;
    // The top rises by expertRise while the bottom stays put; the height is clamped at zero.
    return { area.getX(), area.getY() - expertRise, area.getWidth(), juce::jmax (0, area.getHeight() + expertRise) };
}
} // namespace tdx::placement
