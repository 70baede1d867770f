// Group headers: power, the voicing box in its shared, MIXED and CUSTOM states, and the bracket.
#include "Gallery.h"
#include "editor/GroupHeader.h"

namespace
{
// These lists are passed to the headers as their member strip ids.
const juce::StringArray midMembers { "lofx57", "lofx421", "lofxtwt" };
const juce::StringArray hiMembers { "hioct", "hih" };

std::unique_ptr<juce::Component> header (gallery::Context& c, const char* name, const char* powerId,
                                         const juce::StringArray& members, int group)
{
    // Each header takes its tint from its group number through qcw::groupTint and uses the shot's
    // shared combo look-and-feel.
    return std::make_unique<tdx::GroupHeader> (c.processor, name, powerId, members, qcw::groupTint (group), c.comboLnf);
}

const gallery::Registration groupHeaderShots {
    { "group-mid-shared", 360, 24, [] (gallery::Context& c)
      { return header (c, "MID", "grp_lowfx_on", midMembers, 3); } },
    { "group-mid-mixed", 360, 24, [] (gallery::Context& c)
      {
          // Only lofx421, one of the three MID members, is given voicing 2, and this happens
          // before the header is built.
          c.setParameter ("lofx421_voicing", 2.0f);
          return header (c, "MID", "grp_lowfx_on", midMembers, 3);
      } },
    { "group-hi-custom-off", 240, 24, [] (gallery::Context& c)
      {
          c.setParameter ("hih_custom", 1.0f);
          return header (c, "HI", "grp_hi_on", hiMembers, 4);
      } },
    { "group-hi-narrow", 170, 24, [] (gallery::Context& c) { return header (c, "HI", "grp_hi_on", hiMembers, 4); } },
    { "group-raw-and-sub", 2 * 100 + 8, 24, [] (gallery::Context& c)
      {
          std::vector<std::unique_ptr<juce::Component>> parts;
          // RAW has an empty power id and no members; SUB has a power id but no members.
          parts.push_back (header (c, "RAW", "", {}, 0));
          parts.push_back (header (c, "SUB", "grp_sub_on", {}, 1));
          // Row keeps each child's own width, so both are sized to 100 by 24, which with the
          // 8-pixel gap fills the 2 * 100 + 8 shot width.
          for (auto& part : parts)
              part->setSize (100, 24);
          return gallery::row (std::move (parts));
      } },
};
} // namespace
