/*
 * Checks the pure layout helpers in tdx::arrangement against exact pixel numbers. arrangeStripView
 * shares a row among weighted cards after setting aside fixed-width rails, gaps and an optional
 * plus card. arrangeMapView places narrow columns to the right of a map. parseUserOrder and
 * userOrderText turn the four-slot user order into text and back, and orderForDrag gives the order
 * after a card is dropped.
 */
#include "editor/StripArrangement.h"

#include <gtest/gtest.h>

namespace
{
namespace arr = tdx::arrangement;
using Rect = juce::Rectangle<int>;

// The main view's strip area at the design size.
const Rect stripArea (29, 113, 1374, 460);

std::vector<int> widthsOf (const std::vector<Rect>& cards)
{
    std::vector<int> widths;
    for (const auto& card : cards)
        widths.push_back (card.getWidth());
    return widths;
}

// RAW, SUB, LOW 15", LOW 12", MID 57, MID 421, TWEETER, HI SOLID, HI VALVE, ROOM NEAR, ROOM FAR.
std::vector<arr::Slot> fixedRow (std::initializer_list<int> railedPositions = {})
{
    // The RAW card and the two ROOM cards carry their own weights; the eight cards between them
    // have weight 1.
    std::vector<arr::Slot> slots { { arr::rawWeight } };
    for (int i = 1; i <= 8; ++i)
        slots.push_back ({ 1.0f });
    slots.push_back ({ arr::roomWeight });
    slots.push_back ({ arr::roomWeight });
    // Positions index the eleven slots named above, from 0 for RAW to 10 for ROOM FAR.
    for (int position : railedPositions)
        slots[(size_t) position].railed = true;
    return slots;
}

struct RowCase
{
    const char* label;
    int width;
    std::vector<arr::Slot> slots;
    bool withPlus;
    std::vector<int> widths;
};

// Lets gtest print a case by its label rather than its bytes.
void PrintTo (const RowCase& c, std::ostream* os) { *os << c.label; }

// The widths follow from 10 px gaps and 30 px rails. In the middle-rail case, 900 px of cards plus
// 10 gaps of 10 fill 1000 exactly. With a plus card the cards and gaps end 40 px short: 860 + 100
// = 960 of 1000, and 1334 of 1374 with HI and ROOM railed.
const RowCase rowCases[] = {
    { "everything powered, plus card, 1000 wide", 1000, fixedRow(), true,
      { 52, 84, 84, 84, 84, 84, 84, 84, 84, 67, 69 } },
    { "defaults: HI and ROOM railed", 1374, fixedRow ({ 7, 8, 9, 10 }), true,
      { 104, 168, 168, 168, 168, 168, 170, 30, 30, 30, 30 } },
    { "a rail in the middle, no plus card", 1000, fixedRow ({ 5 }), false,
      { 58, 94, 94, 94, 94, 30, 94, 94, 94, 75, 79 } },
    { "every card a rail", 1374, fixedRow ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }), false,
      std::vector<int> (11, 30) },
    { "too narrow: nothing below 0 or past the edge", 100, fixedRow(), true,
      { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
};

class WeightedRow : public ::testing::TestWithParam<RowCase> {};

TEST_P (WeightedRow, SharesWidthByWeightAfterRailsGapsAndPlus)
{
    const auto& c = GetParam();
    const Rect area (29, 113, c.width, 460);
    const auto row = arr::arrangeStripView (area, c.slots, c.withPlus);

    ASSERT_EQ (row.cards.size(), c.slots.size());
    EXPECT_EQ (widthsOf (row.cards), c.widths);
    EXPECT_EQ (row.plus.has_value(), c.withPlus);

    // x tracks where the next card should start; jmin pins cards that run out of room at the
    // area's right edge.
    int x = area.getX();
    for (const auto& card : row.cards)
    {
        EXPECT_EQ (card.getX(), juce::jmin (x, area.getRight())) << "cards follow each other with 10 px gaps";
        EXPECT_LE (card.getRight(), area.getRight());
        EXPECT_EQ (card.getY(), area.getY());
        EXPECT_EQ (card.getHeight(), area.getHeight());
        x = card.getRight() + arr::cardGap;
    }

    // The too-narrow case asks for a plus card but is skipped here, so only its cards are checked.
    if (c.withPlus && area.getWidth() > 400)
    {
        EXPECT_EQ (row.plus->getWidth(), arr::plusWidth);
        EXPECT_EQ (row.plus->getRight(), area.getRight()) << "the row with its plus card fills the area exactly";
    }
}

INSTANTIATE_TEST_SUITE_P (StripArrangement, WeightedRow, ::testing::ValuesIn (rowCases));

TEST (StripArrangement, WithoutPlusCardTheLastCardEndsAtTheEdge)
{
    // Without a plus card the weighted cards also take the last pixels, so the row ends flush with
    // the area.
    const auto row = arr::arrangeStripView (stripArea, fixedRow ({ 7, 8 }), false);
    EXPECT_EQ (row.cards.back().getRight(), stripArea.getRight());
    EXPECT_FALSE (row.plus.has_value());
}

//==============================================================================
TEST (StripArrangement, MapViewColumnsSitRightOfTheMap)
{
    const Rect panelArea (29, 596, 1022, 126);
    // With the columns 354 px wide, the first one starts at 29 + 1374 - 354 = 1049.
    const auto row = arr::arrangeMapView (stripArea, 10, panelArea);

    ASSERT_EQ (row.columns.size(), 10u);
    EXPECT_EQ (row.columns.front(), Rect (1049, 113, 30, 460)); // 10 columns of 30 with 6 between: 354 wide
    EXPECT_EQ (row.columns.back().getRight(), stripArea.getRight());
    for (size_t i = 1; i < row.columns.size(); ++i)
        EXPECT_EQ (row.columns[i].getX(), row.columns[i - 1].getRight() + arr::columnGap);

    // The map ends 10 px before 1049, so it is 1049 - 10 - 29 = 1010 wide. It reaches the panel's
    // bottom at 596 + 126 = 722, which is 609 below 113.
    EXPECT_EQ (row.map, Rect (29, 113, 1010, 609)) << "10 px before the columns; down to the panel area's bottom";
    EXPECT_EQ (arr::arrangeMapView (stripArea, 10, {}).map, Rect (29, 113, 1010, 460)) << "no panel area: the strip area's height";

    // At 100 px wide the columns alone do not fit, so the map gets no width and the columns start
    // at the left edge, still inside the area.
    const auto crowded = arr::arrangeMapView (Rect (0, 0, 100, 50), 10, {});
    EXPECT_EQ (crowded.map.getWidth(), 0);
    EXPECT_EQ (crowded.columns.front().getX(), 0);
    for (const auto& column : crowded.columns)
        EXPECT_LE (column.getRight(), 100);

    // With no columns the map takes the whole width except the gap.
    EXPECT_EQ (arr::arrangeMapView (stripArea, 0, {}).map.getWidth(), stripArea.getWidth() - arr::mapGap);
}

//==============================================================================
struct OrderCase
{
    const char* text;
    arr::UserOrder order;
};

// Each text lists slot indices 0 to 3. Out-of-range numbers and repeats are skipped, and missing
// slots follow in ascending order. The expected orders show that a token which is not a number
// counts as slot 0: "2,2,x,1" gives 2, then 0 from "x", then 1, and 3 is added.
const OrderCase orderCases[] = {
    { "2,2,x,1", { 2, 0, 1, 3 } },
    { "", { 0, 1, 2, 3 } },
    { "3,9,-1", { 3, 0, 1, 2 } },
    { " 1, 0", { 1, 0, 2, 3 } },
    { "3,2,1,0", { 3, 2, 1, 0 } },
    { "0,1,2,3,3,2", { 0, 1, 2, 3 } },
    { "abc", { 0, 1, 2, 3 } },
    { "\"1\",2", { 0, 2, 1, 3 } }, // quotes are no special case: "1" is no number
};

TEST (StripArrangement, UserOrderTextTakesEachSlotOnceAndFillsTheRest)
{
    for (const auto& c : orderCases)
    {
        const auto order = arr::parseUserOrder (c.text);
        EXPECT_EQ (order, c.order) << c.text;
        // The text is comma-separated with no spaces, and it parses back to the same order.
        EXPECT_EQ (arr::parseUserOrder (arr::userOrderText (order)), order) << "round trip of " << c.text;
    }
    EXPECT_EQ (arr::userOrderText ({ 2, 0, 1, 3 }), "2,0,1,3");
}

//==============================================================================
struct DragCase
{
    const char* label;
    int dragged, x;
    std::array<bool, 4> visible;
    arr::UserOrder expected;
};

// With centres at 100, 200, 300 and 400, card 0 dropped at x 250 goes after card 1. Card 1 dropped
// at 200 goes after card 0 only, because its own centre is not strictly left of the mouse. Hidden
// slot 2 is skipped and goes to the end.
const DragCase dragCases[] = {
    { "first past the second", 0, 250, { true, true, true, true }, { 1, 0, 2, 3 } },
    { "last to the front", 3, 50, { true, true, true, true }, { 3, 0, 1, 2 } },
    { "stays where it is", 1, 200, { true, true, true, true }, { 0, 1, 2, 3 } },
    { "hidden slots keep their order at the end", 0, 500, { true, true, false, true }, { 1, 3, 0, 2 } },
    { "not a slot: nothing moves", 7, 500, { true, true, true, true }, { 0, 1, 2, 3 } },
};

TEST (StripArrangement, DraggedSlotGoesAfterTheCardsWhoseCentreIsLeftOfTheMouse)
{
    const std::array<int, 4> centres { 100, 200, 300, 400 };
    // Every case starts from the natural order 0 to 3.
    for (const auto& c : dragCases)
        EXPECT_EQ (arr::orderForDrag ({ 0, 1, 2, 3 }, c.dragged, c.x, c.visible, centres), c.expected) << c.label;
}
} // namespace
