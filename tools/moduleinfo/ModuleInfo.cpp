/*
 * Turns what a loaded VST3 module reports into the juce::var tree saved as moduleinfo.json.
 * describeModule reads the module's classes and factory info, describes each as an object with
 * fixed key names, and takes the top-level Version from the first "Audio Module Class" entry;
 * Compatibility and each class's Snapshots are written as empty arrays.
 */
#include "ModuleInfo.h"

namespace vst3
{
namespace
{
using Steinberg::PFactoryInfo;

// Properties are set in list order on a fresh DynamicObject, which the returned var holds by
// reference count.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        o->setProperty (name, value);
    return juce::var (o);
}

juce::var list (const juce::StringArray& items)
{
    juce::Array<juce::var> values;
    for (const auto& item : items)
        values.add (item);
    return values;
}

juce::var describeFactory (const FactoryInfo& f)
{
    // Each flag bit becomes its own boolean; bits other than these three are not written.
    return object ({ { "Vendor", f.vendor },
                     { "URL", f.url },
                     { "E-Mail", f.email },
                     { "Flags", object ({ { "Unicode", (f.flags & PFactoryInfo::kUnicode) != 0 },
                                          { "Classes Discardable", (f.flags & PFactoryInfo::kClassesDiscardable) != 0 },
                                          { "Component Non Discardable", (f.flags & PFactoryInfo::kComponentNonDiscardable) != 0 } }) } });
}

juce::var describeClass (const ClassInfo& c)
{
    return object ({ { "CID", c.cidText() },
                     { "Category", c.category },
                     { "Name", c.name },
                     { "Vendor", c.vendor },
                     { "Version", c.version },
                     { "SDKVersion", c.sdkVersion },
                     { "Sub Categories", list (c.subCategories) },
                     { "Class Flags", (int) c.classFlags },
                     { "Cardinality", (int) c.cardinality },
                     { "Snapshots", juce::Array<juce::var>() } });
}
} // namespace

juce::var describeModule (const juce::String& moduleName, const Module& module)
{
    // The classes are read once, so the described list and the version lookup see the same
    // entries.
    const auto classes = module.classes();
    juce::Array<juce::var> described;
    for (const auto& c : classes)
        described.add (describeClass (c));

    // The module's version is its processor's.
    const auto* processor = findClass (classes, "Audio Module Class");
    // With no processor class the Version is an empty string.
    return object ({ { "Name", moduleName },
                     { "Version", processor != nullptr ? processor->version : juce::String() },
                     { "Factory Info", describeFactory (module.factoryInfo()) },
                     { "Compatibility", juce::Array<juce::var>() },
                     { "Classes", described } });
}

juce::File moduleInfoFile (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/Resources/moduleinfo.json");
}
} // namespace vst3
