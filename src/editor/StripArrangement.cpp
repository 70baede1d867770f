/*
 * Lays out the strip cards and keeps the order of the four user slots, using only rectangle
 * arithmetic. arrangeStripView sums the weights of the cards that are not rails, then cuts each
 * card and gap from the left of a shrinking copy of the area. arrangeMapView puts the columns
 * flush right and gives the map what is left of them. parseUserOrder and userOrderText turn an
 * order into comma text and back, and orderForDrag rebuilds the order while a user card is
 * dragged.
 */
#include "editor/StripArrangement.h"

#include <algorithm>
#include <cmath>

namespace tdx::arrangement
{
namespace
{
// Cuts `width` (never below 0, never past the area's right edge) from the left of what remains.
juce::Rectangle<int> cutFromLeft (juce::Rectangle<int>& remaining, int width)
{
    return remaining.removeFromLeft (juce::jlimit (0, remaining.getWidth(), width));
}

// Drops a gap from the left, never more than the width that remains, so the later cuts still start
// inside the area.
void skip (juce::Rectangle<int>& remaining, int width)
{
    remaining.removeFromLeft (juce::jmin (width, remaining.getWidth()));
}

bool isSlot (int slot) { return slot >= 0 && slot < 4; }
} // namespace

StripRow arrangeStripView (juce::Rectangle<int> area, const std::vector<Slot>& slots, bool withPlus)
{
    const int n = (int) slots.size();
    int rails = 0, lastFull = -1;
    float weights = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        if (slots[(size_t) i].railed)
            ++rails;
        else
            weights += slots[(size_t) i].weight, lastFull = i;
    }

    // With the plus card, every strip card has a gap after it, so n gaps. Without it, only the n-1
    // spaces between cards get a gap.
    const int gaps = withPlus ? n : juce::jmax (0, n - 1);
    const int available = area.getWidth() - railWidth * rails - cardGap * gaps - (withPlus ? plusWidth : 0);

    StripRow row;
    auto remaining = area;
    int givenToFull = 0;

    for (int i = 0; i < n; ++i)
    {
        const auto& slot = slots[(size_t) i];
        int width = railWidth;

        if (! slot.railed)
        {
            // Earlier cards get the floor of their share, and the last full card takes the rest.
            // Example: available 100 with three weight-1 cards gives 33, 33 and 34. `available`
            // can go negative on a narrow area; cutFromLeft then clamps each width to 0. The jmax
            // keeps all-zero weights from dividing by zero.
            width = i == lastFull ? available - givenToFull
                                  : (int) std::floor ((float) available * slot.weight / juce::jmax (weights, 0.001f));
            givenToFull += width;
        }

        row.cards.push_back (cutFromLeft (remaining, width));

        if (withPlus || i < n - 1)
            skip (remaining, cardGap);
    }

    if (withPlus)
        row.plus = cutFromLeft (remaining, plusWidth);

    return row;
}

MapRow arrangeMapView (juce::Rectangle<int> area, int columnCount, juce::Rectangle<int> panelArea)
{
    // Example: 3 columns need (30+6)*3-6 = 102 px. The width is clamped to the area, so `left`
    // below is never negative.
    const int columnsWidth = juce::jlimit (0, area.getWidth(), (railWidth + columnGap) * columnCount - columnGap);

    MapRow row;
    auto remaining = area.withLeft (area.getRight() - columnsWidth);

    for (int i = 0; i < columnCount; ++i)
    {
        row.columns.push_back (cutFromLeft (remaining, railWidth));
        skip (remaining, columnGap);
    }

    const int left = area.getWidth() - columnsWidth;
    // The map ends mapGap before the columns, or at width 0 when less than mapGap is left.
    row.map = { area.getX(), area.getY(), left - juce::jmin (left, mapGap), area.getHeight() };

    if (! panelArea.isEmpty())
    {
        const int bottom = panelArea.getBottom();
        // The map runs from the area's top down to the panel's bottom. A panel that ends above the
        // area gives the map height 0.
        row.map.setY (juce::jmin (area.getY(), bottom));
        row.map.setHeight (juce::jmax (0, bottom - area.getY()));
    }

    return row;
}

UserOrder parseUserOrder (const juce::String& text)
{
    UserOrder order {};
    std::array<bool, 4> taken {};
    int count = 0;

    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
    {
        // Stops after four slots have been kept, so any later tokens are ignored.
        if (count == 4)
            break;

        const int slot = token.getIntValue(); // skips leading blanks; no number gives 0
        if (isSlot (slot) && ! taken[(size_t) slot])
            taken[(size_t) slot] = true, order[(size_t) count++] = slot;
    }

    // Example: "2,2,x" keeps 2 and then 0 (from "x"), then fills in 1 and 3, giving [2,0,1,3].
    for (int slot = 0; slot < 4; ++slot)
        if (! taken[(size_t) slot])
            order[(size_t) count++] = slot;

    return order;
}

juce::String userOrderText (const UserOrder& order)
{
    juce::StringArray parts;
    for (int slot : order)
        parts.add (juce::String (slot));
    return parts.joinIntoString (",");
}

UserOrder orderForDrag (const UserOrder& live, int dragged, int x, const std::array<bool, 4>& visible,
                        const std::array<int, 4>& centreX)
{
    if (! isSlot (dragged))
        return live;

    std::vector<int> shown, hidden;

    for (int slot : live)
    {
        if (slot == dragged || ! isSlot (slot))
            continue;
        (visible[(size_t) slot] ? shown : hidden).push_back (slot);
    }

    // Example: shown {0,1,3} with centres 40, 120, 200 and x=130 gives two slots to the left, so
    // the dragged slot goes in third place.
    const auto leftOfX = std::count_if (shown.begin(), shown.end(), [&] (int slot) { return centreX[(size_t) slot] < x; });
    shown.insert (shown.begin() + leftOfX, dragged);
    shown.insert (shown.end(), hidden.begin(), hidden.end());

    UserOrder order = live;
    // If `live` held a repeated or out-of-range slot, fewer than four entries remain, and `live`
    // is returned unchanged.
    if (shown.size() == order.size())
        std::copy (shown.begin(), shown.end(), order.begin());
    return order;
}
} // namespace tdx::arrangement
