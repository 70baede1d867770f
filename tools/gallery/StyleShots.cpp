// Palette, look-and-feels and buttons.
#include "Gallery.h"

namespace
{
// Splits its bounds into two equal rows. The top row shows the thirteen palette colours by name,
// and the bottom row shows qcw::groupTint for indices 0 to 6, labelled with the names in groups.
class Swatches : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        const std::pair<const char*, juce::Colour> palette[] {
            { "ink", qcw::ink }, { "ink2", qcw::ink2 }, { "ink3", qcw::ink3 }, { "bone", qcw::bone },
            { "mute", qcw::mute }, { "mute2", qcw::mute2 }, { "rule", qcw::rule }, { "accent", qcw::accent },
            { "accentOn", qcw::accentOn }, { "sigOff", qcw::sigOff }, { "vu", qcw::vu }, { "amber", qcw::amber },
            { "oxbloodHi", qcw::oxbloodHi },
        };
        const char* groups[] { "RAW", "SUB", "LOW", "MID", "HI", "ROOM", "CUSTOM" };

        g.setFont (qcw::mono (11.0f, false));
        auto area = getLocalBounds();
        auto paletteRow = area.removeFromTop (area.getHeight() / 2);

        // Each cell takes the remaining width divided by the cells still to draw, which spreads
        // the rounding over the last cells. With 780 pixels, the thirteen palette cells get 60
        // each. The seven group cells get 111, 111, 111, 111, 112, 112 and 112.
        for (int i = 0; i < 13; ++i)
            swatch (g, paletteRow.removeFromLeft (paletteRow.getWidth() / (13 - i)), palette[i].second, palette[i].first);

        for (int i = 0; i < 7; ++i)
            swatch (g, area.removeFromLeft (area.getWidth() / (7 - i)), qcw::groupTint (i), groups[i]);
    }

private:
    // Insets the cell by 2 pixels, fills all but its bottom 16 pixels with the colour, and draws
    // the name centred in that strip. In the 80-pixel shot each row is 40 high, so a cell is 36:
    // 20 for colour and 16 for text.
    static void swatch (juce::Graphics& g, juce::Rectangle<int> cell, juce::Colour colour, const char* name)
    {
        cell.reduce (2, 2);
        g.setColour (colour);
        g.fillRect (cell.removeFromTop (cell.getHeight() - 16));
        g.setColour (qcw::mute2);
        g.drawText (name, cell, juce::Justification::centred, true);
    }
};

// A button shown in a hover or pressed state. A button that becomes visible takes its state from
// the mouse again, so it is made visible first; being added to the shot later keeps the state.
void showInState (juce::Button& button, juce::Button::ButtonState state)
{
    button.setVisible (true);
    button.setState (state);
}

// 82 by 30 is the size the style-square-keys shot width assumes: 4 × 82 + 3 × 8.
std::unique_ptr<juce::Component> squareKey (const char* text, bool on, juce::Button::ButtonState state)
{
    auto key = std::make_unique<tdx::SquareButton> (text, qcw::accent, qcw::accentOn);
    // The toggle state is set without notification and before showInState, so the pressed or hover
    // state is the last thing applied.
    key->setToggleState (on, juce::dontSendNotification);
    showInState (*key, state);
    key->setSize (82, 30);
    return key;
}

// glyphMax is set before sizing. The power-key shot passes 11 to four keys and 13 to the last, so
// that key differs only in this value.
std::unique_ptr<juce::Component> powerKey (bool on, juce::Button::ButtonState state, float glyphMax)
{
    auto key = std::make_unique<tdx::PowerButton>();
    key->glyphMax = glyphMax;
    key->setToggleState (on, juce::dontSendNotification);
    showInState (*key, state);
    key->setSize (24, 24);
    return key;
}

std::unique_ptr<juce::Component> plusCard (juce::Button::ButtonState state)
{
    auto card = std::make_unique<tdx::PlusCard>();
    showInState (*card, state);
    card->setSize (84, 150);
    return card;
}

// The arc runs from 1.25π to 2.75π, a 1.5π sweep, with stopAtEnd true. With the 0 to 1 range, a
// proportion of 0.5 lands at 2π, straight up in JUCE's rotary angles.
std::unique_ptr<juce::Component> rotary (juce::LookAndFeel& lookAndFeel, double proportion, int size)
{
    auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider->setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    // The slider points at a look-and-feel it does not own. The rotary shots pass through
    // releasing so that this pointer is cleared when the shot is destroyed.
    slider->setLookAndFeel (&lookAndFeel);
    slider->setRange (0.0, 1.0);
    slider->setValue (proportion, juce::dontSendNotification);
    slider->setSize (size, size);
    return slider;
}

// The range is -60 to 12. The fader shot passes both ends and 0, which sits 60/72 of the way up
// the track.
std::unique_ptr<juce::Component> fader (gallery::Context& c, double value)
{
    auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider->setLookAndFeel (&c.faderLnf);
    slider->setColour (juce::Slider::backgroundColourId, qcw::sigOff);
    // Tint index 3 is used as it stands for the track colour; the other colours come straight from
    // the palette.
    slider->setColour (juce::Slider::trackColourId, qcw::groupTint (3));
    slider->setColour (juce::Slider::thumbColourId, qcw::ink3.brighter (0.4f));
    slider->setRange (-60.0, 12.0);
    slider->setValue (value, juce::dontSendNotification);
    slider->setSize (40, 160);
    return slider;
}

// The box has no items, so setTextWhenNothingSelected supplies the text it shows.
std::unique_ptr<juce::Component> combo (gallery::Context& c, const char* text)
{
    auto box = std::make_unique<juce::ComboBox>();
    box->setLookAndFeel (&c.comboLnf);
    box->setTextWhenNothingSelected (text);
    box->setColour (juce::ComboBox::backgroundColourId, qcw::ink2);
    box->setColour (juce::ComboBox::textColourId, qcw::bone);
    box->setColour (juce::ComboBox::outlineColourId, qcw::rule);
    box->setColour (juce::ComboBox::arrowColourId, qcw::mute2);
    box->setSize (232, 30);
    return box;
}

// Takes the parts by value and moves them into the vector in argument order through a comma fold
// expression. Each argument must be a unique_ptr convertible to unique_ptr<juce::Component>.
template <typename... Parts>
std::unique_ptr<juce::Component> rowOf (Parts... parts)
{
    std::vector<std::unique_ptr<juce::Component>> children;
    (children.push_back (std::move (parts)), ...);
    return gallery::row (std::move (children));
}

// Releases the look-and-feel of every slider and box in a shot before the look-and-feels go.
class LookAndFeelRelease : public juce::Component
{
public:
    // Owns the shown component and fills its own bounds with it, so the shot's size passes
    // straight through in resized.
    explicit LookAndFeelRelease (std::unique_ptr<juce::Component> shown) : content (std::move (shown))
    {
        addAndMakeVisible (*content);
    }

    // Runs in the destructor body, before the content member is destroyed. Every component in the
    // tree is therefore still alive while its look-and-feel pointer is cleared.
    ~LookAndFeelRelease() override { release (*content); }

    void resized() override { content->setBounds (getLocalBounds()); }

private:
    // Depth-first over the whole tree. It clears every component, including ones whose
    // look-and-feel was never set.
    static void release (juce::Component& c)
    {
        c.setLookAndFeel (nullptr);

        for (auto* child : c.getChildren())
            release (*child);
    }

    std::unique_ptr<juce::Component> content;
};

std::unique_ptr<juce::Component> releasing (std::unique_ptr<juce::Component> shown)
{
    return std::make_unique<LookAndFeelRelease> (std::move (shown));
}

using State = juce::Button::ButtonState;

const gallery::Registration styleShots {
    { "style-palette", 780, 80, [] (gallery::Context&) { return std::make_unique<Swatches>(); } },
    { "style-square-keys", 4 * 82 + 3 * 8, 30, [] (gallery::Context&)
      {
          return rowOf (squareKey ("OFF", false, State::buttonNormal), squareKey ("HOVER", false, State::buttonOver),
                        squareKey ("ON", true, State::buttonNormal), squareKey ("DOWN", true, State::buttonDown));
      } },
    { "style-square-key-remove", 86, 24, [] (gallery::Context&)
      {
          auto key = std::make_unique<tdx::SquareButton> ("REMOVE", qcw::oxbloodHi, qcw::bone);
          key->setToggleState (true, juce::dontSendNotification);
          // No size, toggle order or hover state is applied here; the shot shows the key as
          // constructed, with its toggle on.
          return std::unique_ptr<juce::Component> (std::move (key));
      } },
    { "style-power-keys", 5 * 24 + 4 * 8, 24, [] (gallery::Context&)
      {
          return rowOf (powerKey (false, State::buttonNormal, 11.0f), powerKey (false, State::buttonOver, 11.0f),
                        powerKey (true, State::buttonNormal, 11.0f), powerKey (true, State::buttonOver, 11.0f),
                        powerKey (true, State::buttonNormal, 13.0f));
      } },
    { "style-plus-card", 2 * 84 + 8, 150, [] (gallery::Context&)
      {
          return rowOf (plusCard (State::buttonNormal), plusCard (State::buttonOver));
      } },
    { "style-knob-lnf", 3 * 58 + 2 * 8 + 21 + 8, 58, [] (gallery::Context& c)
      {
          return releasing (rowOf (rotary (c.knobLnf, 0.0, 58), rotary (c.knobLnf, 0.5, 58),
                                   rotary (c.knobLnf, 1.0, 58), rotary (c.knobLnf, 0.7, 21)));
      } },
    { "style-pan-lnf", 3 * 40 + 2 * 8, 40, [] (gallery::Context& c)
      {
          return releasing (rowOf (rotary (c.panLnf, 0.15, 40), rotary (c.panLnf, 0.5, 40), rotary (c.panLnf, 0.9, 40)));
      } },
    { "style-fader-lnf", 3 * 40 + 2 * 8, 160, [] (gallery::Context& c)
      {
          return releasing (rowOf (fader (c, -60.0), fader (c, 0.0), fader (c, 12.0)));
      } },
    { "style-combo-lnf", 232, 30, [] (gallery::Context& c) { return releasing (combo (c, "PRESET")); } },
    { "style-corner-resizer", 40, 40, [] (gallery::Context& c)
      {
          // The corner gets no component to resize and no constrainer. It is only drawn, with the
          // editor's look-and-feel, which releasing clears again.
          auto corner = std::make_unique<juce::ResizableCornerComponent> (nullptr, nullptr);
          corner->setLookAndFeel (&c.editorLnf);
          return releasing (std::move (corner));
      } },
};
} // namespace
