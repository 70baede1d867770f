#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

// Where the main view puts its strip cards: the weighted row of the strip view with powered-off
// strips as narrow rails, the narrow columns beside the EQ map, and the user strips' order.
// Plain geometry on rectangles, so the rules can be checked without building a window.
namespace tdx::arrangement
{
constexpr int railWidth = 30;      // a powered-off card, and a card beside the EQ map
constexpr int cardGap = 10;        // between cards in the strip view
constexpr int columnGap = 6;       // between columns beside the EQ map
constexpr int mapGap = 10;         // between the EQ map and its columns
constexpr int plusWidth = 30;      // the add-a-strip card
constexpr float rawWeight = 0.62f; // share of a full card the RAW card gets
constexpr float roomWeight = 0.8f;

using UserOrder = std::array<int, 4>; // user slots 0..3, left to right

// One card of the strip view, left to right.
struct Slot
{
    float weight = 1.0f;
    bool railed = false;
};

struct StripRow
{
    std::vector<juce::Rectangle<int>> cards;  // one per slot, in slot order
    std::optional<juce::Rectangle<int>> plus; // present when the plus card is shown
};

// Cards share the width by weight after rails, gaps and the plus card have taken theirs; the last
// card that is not a rail takes what rounding left over, so the row fills `area` exactly.
StripRow arrangeStripView (juce::Rectangle<int> area, const std::vector<Slot>& slots, bool withPlus);

struct MapRow
{
    std::vector<juce::Rectangle<int>> columns; // one per card beside the map, left to right
    juce::Rectangle<int> map;
};

// `columnCount` narrow columns flush right in `area`, the EQ map to their left. The map reaches
// down to the bottom of `panelArea` when that has a size (it then covers the bottom band's left).
MapRow arrangeMapView (juce::Rectangle<int> area, int columnCount, juce::Rectangle<int> panelArea);

// "2,0,1,3" style text: each slot number taken once, in order, up to four; text that is no
// number counts as 0; the slots still missing follow in ascending order.
UserOrder parseUserOrder (const juce::String& text);
juce::String userOrderText (const UserOrder& order);

// The order while slot `dragged` is dragged to x: the visible slots whose card centre lies left of
// x come first, then the dragged slot, then the other visible slots; hidden slots keep their
// relative order at the end.
UserOrder orderForDrag (const UserOrder& live, int dragged, int x, const std::array<bool, 4>& visible,
                        const std::array<int, 4>& centreX);
} // namespace tdx::arrangement
