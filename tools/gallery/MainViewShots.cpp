// The whole main view at its design size, in the arrangements a user meets most.
#include "Gallery.h"
#include "plugin/PluginEditor.h"

namespace
{
using Content = TundrelEditor::Content;
// Every shot in this file is captured at the editor's own design width and height.
constexpr int width = TundrelEditor::designWidth, height = TundrelEditor::designHeight;

// The view is created from c.processor here, so parameters and state properties have to be set on
// the context before this call. The optional callback then adjusts the view after the timer has
// been stopped and before the view is returned.
std::unique_ptr<juce::Component> mainView (gallery::Context& c, std::function<void (Content&)> state = {})
{
    auto view = std::make_unique<Content> (c.processor);
    view->stopTimer(); // the shot shows the state it was given, not what a tick would make of it
    if (state)
        state (*view);
    return view;
}

// The slot is zero-based and the parameter ids are one-based. Slot 2 gives the prefix "usr3",
// which sets usr3_active to 1 and usr3_cab to the given profile value.
void activateUserStrip (gallery::Context& c, int slot, float profile)
{
    const auto prefix = "usr" + juce::String (slot + 1);
    c.setParameter (prefix + "_active", 1.0f);
    c.setParameter (prefix + "_cab", profile);
}

void powerEverything (gallery::Context& c)
{
    // Sets each group's power parameter to 1 and every channel's _gain to 0. The powered shots
    // start from this and then change only what they need.
    for (const auto& group : strips::groups)
        c.setParameter (juce::String (strips::groupPowerId (group)), 1.0f);
    for (const auto& channel : strips::channels)
        c.setParameter (juce::String (channel.id) + "_gain", 0.0f);
}

const gallery::Registration mainViewShots {
    { "mainview-defaults", width, height, [] (gallery::Context& c) { return mainView (c); } },
    { "mainview-all-powered-users", width, height, [] (gallery::Context& c)
      {
          powerEverything (c);
          activateUserStrip (c, 0, 4.0f);
          activateUserStrip (c, 2, 8.0f);
          // Order and expert mode are state properties rather than parameters, so they go through
          // setStateProperty instead of c.setParameter.
          c.processor.setStateProperty ("usrOrder", "2,0,1,3");
          c.processor.setStateProperty ("expertMode", true);
          return mainView (c, [] (Content& view) { view.applyPowerView (false); view.layoutStrips (false); });
      } },
    { "mainview-railed", width, height, [] (gallery::Context& c)
      {
          powerEverything (c);
          activateUserStrip (c, 0, 2.0f);
          // Mutes four strips, including usr1, the strip just activated for slot 0. The line after
          // this also switches the room group off.
          for (auto* id : { "lowcln2", "lofx421", "hih", "usr1" })
              c.setParameter (juce::String (id) + "_mute", 1.0f);
          c.setParameter ("grp_room_on", 0.0f);
          return mainView (c);
      } },
    { "mainview-map-focused", width, height, [] (gallery::Context& c)
      {
          powerEverything (c);
          activateUserStrip (c, 1, 6.0f);
          c.setParameter ("sub_eq_lpf", 180.0f);
          c.setParameter ("lofx57_eq_freq", 1200.0f);
          c.setParameter ("lofx57_eq_gain", 5.5f);
          c.setParameter ("lofx421_eq_hpf", 120.0f);
          c.setParameter ("hih_eq_gain", -4.0f);
          c.setParameter ("lowcln2_mute", 1.0f);
          return mainView (c, [] (Content& view) { view.setGraphView (true, 3); });
      } },
    { "mainview-mono-output", width, height, [] (gallery::Context& c)
      {
          // Stores 1 straight into the engine's atomic output channel count before the view is
          // built.
          c.processor.engine.numMainOutChannels.store (1);
          return mainView (c);
      } },
};
} // namespace
