// Channel-strip cards in their kinds and view modes.
#include "Gallery.h"
#include "editor/StripCard.h"

namespace
{
using Kind = tdx::Strip::Kind;
// These kinds are built once during static initialisation and shared by every shot in this file.
const Kind raw = tdx::Strip::rawKind();
const Kind sub = tdx::Strip::channelKind (0, true);
const Kind mid = tdx::Strip::channelKind (3, true);
const Kind hi = tdx::Strip::channelKind (8, true);
const Kind room = tdx::Strip::channelKind (6, true);
const Kind user1 = tdx::Strip::userKind (0, true);

constexpr int cardHeight = 460; // the main view's strip area

// Constructs the strip, lets the shot's callback set its fields, and only then calls applyView and
// the EQ and SC button refreshes. Those calls therefore see flags such as expert, eqView or railed
// that the callback set.
std::unique_ptr<tdx::Strip> card (gallery::Context& c, const Kind& k, std::function<void (tdx::Strip&)> state = {})
{
    auto strip = std::make_unique<tdx::Strip> (c.processor, k, c.faderLnf, c.knobLnf, c.panLnf);
    if (state)
        state (*strip);
    strip->applyView();
    strip->refreshEqButton();
    strip->refreshScButton();
    return strip;
}

// Every key text at a narrow card width: a user card with its drive (name beside the remove key),
// a HI card in expert mode (the three-key row) and a MID card in its EQ view (INTERACTIVE).
gallery::Shot narrowCards (int width)
{
    // The shot is three cards plus two 8-pixel gaps wide: for 86 that is 3 × 86 + 16 = 274, and
    // the shot is named strip-narrow-86. width is captured by value because the lambda outlives
    // this call.
    return { "strip-narrow-" + juce::String (width), 3 * width + 2 * 8, cardHeight, [width] (gallery::Context& c)
    {
        std::vector<std::unique_ptr<juce::Component>> parts;
        parts.push_back (card (c, user1, [] (tdx::Strip& s) { s.userDriveOn = true; }));
        parts.push_back (card (c, hi, [] (tdx::Strip& s) { s.expert = true; s.meterLevel = 0.3f; }));
        parts.push_back (card (c, mid, [] (tdx::Strip& s) { s.eqView = true; }));
        // Each card is resized to the narrow width after card() has applied its view, just before
        // the row is built.
        for (auto& part : parts)
            part->setSize (width, cardHeight);
        return gallery::row (std::move (parts));
    } };
}

const gallery::Registration stripShots {
    { "strip-raw-muted-expert", 64, cardHeight, [] (gallery::Context& c)
      { return card (c, raw, [] (tdx::Strip& s) { s.expert = true; }); } },
    { "strip-raw-unmuted-audition", 64, cardHeight, [] (gallery::Context& c)
      {
          c.setParameter ("di_mute", 0.0f);
          c.setParameter ("di_gain", -4.5f);
          // The A/B key is toggled with dontSendNotification, so none of its listeners run while
          // the shot is being set up.
          return card (c, raw, [] (tdx::Strip& s) { s.abKey->setToggleState (true, juce::dontSendNotification); s.meterLevel = 0.55f; });
      } },
    { "strip-sub-meter-hot", 120, cardHeight, [] (gallery::Context& c)
      {
          // The gain parameter is set before card() constructs the strip from the processor.
          c.setParameter ("sub_gain", 4.0f);
          return card (c, sub, [] (tdx::Strip& s) { s.meterLevel = 1.0f; });
      } },
    { "strip-sub-powered-off", 120, cardHeight, [] (gallery::Context& c)
      {
          c.setParameter ("sub_mute", 1.0f);
          return card (c, sub, [] (tdx::Strip& s) { s.meterLevel = 0.8f; });
      } },
    { "strip-hi-solid-expert", 120, cardHeight, [] (gallery::Context& c)
      { return card (c, hi, [] (tdx::Strip& s) { s.expert = true; s.meterLevel = 0.5f; }); } },
    { "strip-mid-eq-view", 120, cardHeight, [] (gallery::Context& c)
      {
          c.setParameter ("lofx57_eq_gain", 4.5f);
          return card (c, mid, [] (tdx::Strip& s) { s.eqView = true; });
      } },
    { "strip-mid-eq-amber-sc-amber", 120, cardHeight, [] (gallery::Context& c)
      {
          c.setParameter ("lofx57_eq_gain", 4.5f);
          c.setParameter ("lofx57_sc_src", 2.0f);
          return card (c, mid);
      } },
    narrowCards (86),
    narrowCards (97),
    narrowCards (104),
    { "strip-narrow-raw-52", 52, cardHeight, [] (gallery::Context& c)
      { return card (c, raw, [] (tdx::Strip& s) { s.expert = true; }); } },
    { "strip-room", 97, cardHeight, [] (gallery::Context& c) { return card (c, room); } },
    { "strip-user-design-hover", 120, cardHeight, [] (gallery::Context& c)
      { return card (c, user1, [] (tdx::Strip& s) { s.designHover = true; s.userDriveOn = true; }); } },
    { "strip-rails-and-columns", 4 * 30 + 3 * 8, cardHeight, [] (gallery::Context& c)
      {
          std::vector<std::unique_ptr<juce::Component>> parts;
          // Two cards are railed and two are in graph mode; only the MID card is also
          // graph-focused.
          parts.push_back (card (c, room, [] (tdx::Strip& s) { s.railed = true; }));
          parts.push_back (card (c, user1, [] (tdx::Strip& s) { s.railed = true; }));
          parts.push_back (card (c, hi, [] (tdx::Strip& s) { s.graphMode = true; }));
          parts.push_back (card (c, mid, [] (tdx::Strip& s) { s.graphMode = true; s.graphFocused = true; }));
          // All four cards are forced to 30 pixels wide, whatever width their kind would otherwise
          // get.
          for (auto& part : parts)
              part->setSize (30, cardHeight);
          return gallery::row (std::move (parts));
      } },
};
} // namespace
