// The TWEAK panel, the sidechain panel and the user-strip designer in their main states.
#include "Gallery.h"
#include "editor/DialInPanel.h"
#include "editor/ScPanel.h"
#include "editor/UserDesignPanel.h"

namespace
{
// The main view's bottom band: the voicing page, and the expert page 56 taller.
constexpr int tweakWidth = 1022, voicingHeight = 126, expertHeight = voicingHeight + 56;
// Sizes for the sidechain panel and the user-strip designer shots; each shot sets its panel to
// exactly these.
constexpr int scWidth = 236, scHeight = 196;
constexpr int designerWidth = 250, designerHeight = 162;

// Describes one TWEAK shot. The shots fill it by position, so the field order matters: prefix,
// name, driveSlot, userSlot, expert, state. The prefix and name go to the panel, one of the two
// slots picks the character the snapshot reads, expert picks the page, and state runs last.
struct TweakSetup
{
    const char* prefix;
    const char* name;
    // A driveSlot of 0 or more selects effectiveCharacter for that slot. With -1, userSlot goes to
    // effectiveUserCharacter instead, so a user shot passes -1 here and its slot next.
    int driveSlot = -1; // else user slot `userSlot`
    int userSlot = -1;
    bool expert = false;
    std::function<void (tdx::DialInPanel&)> state = {};
};

std::unique_ptr<juce::Component> tweak (gallery::Context& c, const TweakSetup& setup)
{
    auto& processor = c.processor;
    // The snapshot captures processor by reference and setup by copy. It stays callable after
    // tweak returns for as long as the processor lives, and it reads the processor each time it is
    // called rather than once.
    tdx::DialInPanel::Snapshot snapshot = [&processor, setup]
    {
        return setup.driveSlot >= 0 ? processor.effectiveCharacter (setup.driveSlot)
                                    : processor.effectiveUserCharacter (setup.userSlot);
    };

    auto panel = std::make_unique<tdx::DialInPanel> (processor, setup.prefix, setup.name, c.panLnf, snapshot);
    // Height is 126 for the voicing page and 182 (126 + 56) for the expert page.
    panel->setSize (tweakWidth, setup.expert ? expertHeight : voicingHeight);
    panel->expertPage = setup.expert;
    panel->showPage();
    // Refreshes with a mouse position outside the panel's bounds before any per-shot state runs.
    // Shots that hover a control call refreshWithMouseAt again from their callback, because this
    // call has already happened.
    panel->refreshWithMouseAt ({ -1, -1 });
    if (setup.state)
        setup.state (*panel);
    return panel;
}

// getBounds is in the parent's coordinates, which for the panel's own children are the panel's
// local coordinates that refreshWithMouseAt takes.
juce::Point<int> centreOf (const juce::Component& c)
{
    return c.getBounds().getCentre();
}

std::unique_ptr<juce::Component> designer (gallery::Context& c, int slot)
{
    // The shots below pair slot 0 with the usr1 ids, slot 1 with usr2, and so on.
    auto panel = std::make_unique<tdx::UserDesignPanel> (c.processor, slot, c.comboLnf);
    panel->setSize (designerWidth, designerHeight);
    return panel;
}

const gallery::Registration tweakShots {
    { "tweak-mid57-voicing", tweakWidth, voicingHeight, [] (gallery::Context& c)
      {
          c.setParameter ("lofx57_mac_drive", 0.3f);
          // The third value fills driveSlot; userSlot, expert and state keep their defaults.
          return tweak (c, { "lofx57", "MID 57", 0 });
      } },
    { "tweak-mid421-voicing", tweakWidth, voicingHeight, [] (gallery::Context& c)
      {
          c.setParameter ("lofx421_mac_bite", -0.65f);
          return tweak (c, { "lofx421", "MID 421", 1 });
      } },
    { "tweak-tweeter-voicing", tweakWidth, voicingHeight, [] (gallery::Context& c)
      { return tweak (c, { "lofxtwt", "TWEETER", 2 }); } },
    { "tweak-hi-solid-voicing", tweakWidth, voicingHeight, [] (gallery::Context& c)
      {
          c.setParameter ("hioct_mac_shape", 1.0f);
          return tweak (c, { "hioct", "HI SOLID", 3 });
      } },
    { "tweak-hi-valve-voicing", tweakWidth, voicingHeight, [] (gallery::Context& c)
      { return tweak (c, { "hih", "HI VALVE", 4 }); } },
    { "tweak-user-strip-voicing", tweakWidth, voicingHeight, [] (gallery::Context& c)
      {
          c.setParameter ("usr2_drive", 2.0f);
          c.setParameter ("usr2_cab", 5.0f);
          c.setParameter ("usr2_mac_body", 0.4f);
          // driveSlot is -1, so the snapshot reads userSlot 1, the same strip whose usr2
          // parameters are set above.
          return tweak (c, { "usr2", "Fat Bass", -1, 1 });
      } },
    { "tweak-mid57-expert", tweakWidth, expertHeight, [] (gallery::Context& c)
      {
          c.setParameter ("lofx57_mac_drive", 0.3f);
          // The -1 for userSlot is written only to reach the expert flag by position. Because
          // driveSlot is 0, userSlot is not read.
          return tweak (c, { "lofx57", "MID 57", 0, -1, true });
      } },
    { "tweak-mid57-custom-revert", tweakWidth, expertHeight, [] (gallery::Context& c)
      {
          c.setParameter ("lofx57_prm_amount", 3.4f);
          c.setParameter ("lofx57_prm_presence", 5.25f);
          c.setParameter ("lofx57_prm_tame", 0.8f);
          c.setParameter ("lofx57_custom", 1.0f);
          return tweak (c, { "lofx57", "MID 57", 0, -1, true });
      } },
    { "tweak-hi-valve-help-knob-bite", tweakWidth, expertHeight, [] (gallery::Context& c)
      {
          return tweak (c, { "hih", "HI VALVE", 4, -1, true, [] (tdx::DialInPanel& p)
          {
              // helpHover is set before the refresh, so the refresh at the knob's centre runs with
              // help on. tweak's own refresh, which ran earlier, had the mouse outside the panel.
              p.helpHover = true;
              p.refreshWithMouseAt (centreOf (*p.knobs[1]));
          } });
      } },
    { "tweak-user-strip-help-row-body", tweakWidth, expertHeight, [] (gallery::Context& c)
      {
          return tweak (c, { "usr1", "RAW", -1, 0, true, [] (tdx::DialInPanel& p)
          {
              p.helpHover = true;
              p.refreshWithMouseAt (centreOf (p.rows[character::BODY].nameLabel));
          } });
      } },
    { "tweak-mid421-macro-highlight-voicing", tweakWidth, voicingHeight, [] (gallery::Context& c)
      {
          return tweak (c, { "lofx421", "MID 421", 1, -1, false, [] (tdx::DialInPanel& p)
          {
              // tweak has already refreshed before this callback, so the panel is refreshed again
              // with the highlight set and the mouse still outside.
              p.macroHighlight = 0;
              p.refreshWithMouseAt ({ -1, -1 });
          } });
      } },
};

const gallery::Registration scShots {
    { "sc-panel-band-off", scWidth, scHeight, [] (gallery::Context& c)
      {
          c.setParameter ("lofx57_sc_src", 2.0f);
          auto panel = std::make_unique<tdx::ScPanel> (c.processor, "lofx57", "MID 57", c.knobLnf, c.comboLnf);
          panel->setSize (scWidth, scHeight);
          return panel;
      } },
    { "sc-panel-band-on-values", scWidth, scHeight, [] (gallery::Context& c)
      {
          c.setParameter ("usr3_sc_src", 15.0f);
          c.setParameter ("usr3_sc_band", 1.0f);
          c.setParameter ("usr3_sc_att", 12.5f);
          c.setParameter ("usr3_sc_lo", 120.0f);
          c.setParameter ("usr3_sc_hi", 12500.0f);
          auto panel = std::make_unique<tdx::ScPanel> (c.processor, "usr3", "Very Long Strip Na", c.knobLnf, c.comboLnf);
          panel->setSize (scWidth, scHeight);
          // Sets the value display on every dial in dials and on both band dials. refresh then
          // runs once, after all the flags and the parameters above are in place.
          for (auto& dial : panel->dials)
              dial->alwaysShowValue = true;
          panel->loDial->alwaysShowValue = panel->hiDial->alwaysShowValue = true;
          panel->refresh();
          return panel;
      } },
};

const gallery::Registration designerShots {
    { "designer-long-name", designerWidth, designerHeight, [] (gallery::Context& c)
      {
          // The name includes a tab character as well as being long.
          c.processor.setStateProperty ("usr1_name", "Octave Fuzz Monster\tBass with a long tail");
          c.setParameter ("usr1_drive", 1.0f);
          c.setParameter ("usr1_cab", 8.0f);
          return designer (c, 0);
      } },
    { "designer-empty-name-placeholder", designerWidth, designerHeight, [] (gallery::Context& c)
      {
          // No usr2_name is set, so the designer is built with whatever name the processor holds
          // for slot 1.
          c.setParameter ("usr2_cab", 7.0f);
          return designer (c, 1);
      } },
    { "designer-drive-off", designerWidth, designerHeight, [] (gallery::Context& c)
      {
          c.processor.setStateProperty ("usr3_name", "Clean DI");
          return designer (c, 2);
      } },
    { "designer-drive-fuzz", designerWidth, designerHeight, [] (gallery::Context& c)
      {
          c.setParameter ("usr4_drive", 1.0f);
          c.setParameter ("usr4_cab", 2.0f);
          return designer (c, 3);
      } },
    { "designer-drive-dist1", designerWidth, designerHeight, [] (gallery::Context& c)
      {
          c.setParameter ("usr1_drive", 2.0f);
          c.setParameter ("usr1_cab", 5.0f);
          return designer (c, 0);
      } },
    { "designer-drive-dist2", designerWidth, designerHeight, [] (gallery::Context& c)
      {
          c.processor.setStateProperty ("usr2_name", "Grind");
          c.setParameter ("usr2_drive", 3.0f);
          c.setParameter ("usr2_cab", 10.0f);
          return designer (c, 1);
      } },
};
} // namespace
