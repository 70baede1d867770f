/*
 * Loads a Linux VST3 bundle's shared object and reads its factory's descriptions into plain
 * structures. Module::load opens the .so, resolves ModuleEntry and GetPluginFactory, calls
 * ModuleEntry and keeps the library handle and factory together; the destructor releases the
 * factory, calls ModuleExit when present and closes the library, so a Module must outlive any use
 * of factory(). classes() reads each class through the richest interface that answers for it.
 */
#include "Vst3Module.h"

#include <dlfcn.h>

namespace vst3
{
namespace
{
using namespace Steinberg;

using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = IPluginFactory* (*) ();

// strnlen stops at the field's capacity, so a field filled to its end without a terminator is
// still read only within its bounds.
juce::String fromAscii (const char8* text, size_t capacity)
{
    return juce::String::fromUTF8 (text, (int) strnlen (text, capacity));
}

// The counted text is copied into a u16string so the pointer handed to JUCE ends in a terminator
// even when the field was full.
juce::String fromUtf16 (const char16* text, size_t capacity)
{
    size_t length = 0;
    while (length < capacity && text[length] != 0)
        ++length;
    std::u16string copy (text, length);
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (copy.c_str())));
}

// Basic class info has no vendor, version, flags or subcategories: the factory's vendor stands in,
// the rest stay empty or zero.
ClassInfo readBasic (const PClassInfo& info, const juce::String& factoryVendor)
{
    ClassInfo c;
    std::memcpy (c.cid, info.cid, sizeof (TUID));
    c.cardinality = info.cardinality;
    c.category = fromAscii (info.category, sizeof (info.category));
    c.name = fromAscii (info.name, sizeof (info.name));
    c.vendor = factoryVendor;
    return c;
}

// Info is PClassInfoW or PClassInfo2 and Text the matching decoder; category and subCategories are
// 8-bit in both, so they always go through fromAscii.
template <typename Info, typename Text>
ClassInfo readExtended (const Info& info, Text text)
{
    ClassInfo c;
    std::memcpy (c.cid, info.cid, sizeof (TUID));
    c.cardinality = info.cardinality;
    c.category = fromAscii (info.category, sizeof (info.category));
    c.name = text (info.name, std::size (info.name));
    c.vendor = text (info.vendor, std::size (info.vendor));
    c.version = text (info.version, std::size (info.version));
    c.sdkVersion = text (info.sdkVersion, std::size (info.sdkVersion));
    c.classFlags = info.classFlags;
    // "Fx|Delay" gives {"Fx", "Delay"}; removeEmptyStrings drops the gaps from "Fx||" or an empty
    // field.
    c.subCategories = juce::StringArray::fromTokens (fromAscii (info.subCategories, sizeof (info.subCategories)), "|", {});
    c.subCategories.removeEmptyStrings();
    return c;
}
} // namespace

juce::String ClassInfo::cidText() const
{
    return juce::String::toHexString (cid, (int) sizeof (cid), 0).toUpperCase();
}

std::unique_ptr<Module> Module::load (const juce::File& bundle, juce::String& error)
{
    // A bundle Foo.vst3 gives Foo.vst3/Contents/x86_64-linux/Foo.so.
    const auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    if (! binary.existsAsFile())
    {
        error = "no shared object at " + binary.getFullPathName();
        return {};
    }

    void* library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        error = "cannot open the module: " + juce::String::fromUTF8 (dlerror());
        return {};
    }

    auto entry = reinterpret_cast<ModuleEntryFunction> (dlsym (library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactoryFunction> (dlsym (library, "GetPluginFactory"));
    // ModuleEntry runs only when both symbols exist; if either is missing or it refuses,
    // ModuleExit is not called before closing.
    if (entry == nullptr || getFactory == nullptr || ! entry (library))
    {
        error = "the module has no VST3 entry points or refused to start";
        dlclose (library);
        return {};
    }

    auto* factory = getFactory();
    if (factory == nullptr)
    {
        error = "the module returned no factory";
        if (auto exit = reinterpret_cast<ModuleExitFunction> (dlsym (library, "ModuleExit")))
            exit();
        dlclose (library);
        return {};
    }
    return std::unique_ptr<Module> (new Module (library, factory));
}

Module::Module (void* libraryToUse, IPluginFactory* factory)
    : library (libraryToUse), pluginFactory (factory)
{
}

// The factory is released and ModuleExit called while the library is still mapped; closing it
// first would leave both calls pointing into unloaded code.
Module::~Module()
{
    pluginFactory->release();
    if (auto exit = reinterpret_cast<ModuleExitFunction> (dlsym (library, "ModuleExit")))
        exit();
    dlclose (library);
}

FactoryInfo Module::factoryInfo() const
{
    PFactoryInfo info;
    FactoryInfo result;
    // On failure every text stays empty and flags stay zero.
    if (pluginFactory->getFactoryInfo (&info) != kResultOk)
        return result;
    result.vendor = fromAscii (info.vendor, sizeof (info.vendor));
    result.url = fromAscii (info.url, sizeof (info.url));
    result.email = fromAscii (info.email, sizeof (info.email));
    result.flags = info.flags;
    return result;
}

std::vector<ClassInfo> Module::classes() const
{
    // Each successful query adds a reference, given back at the end; a class that every interface
    // refuses is skipped, so the result can be shorter than countClasses().
    auto* factory3 = queryInterface<IPluginFactory3> (*pluginFactory);
    auto* factory2 = queryInterface<IPluginFactory2> (*pluginFactory);
    const auto vendor = factoryInfo().vendor;

    std::vector<ClassInfo> result;
    for (int32 i = 0; i < pluginFactory->countClasses(); ++i)
    {
        PClassInfoW unicode;
        PClassInfo2 ascii;
        PClassInfo basic;
        if (factory3 != nullptr && factory3->getClassInfoUnicode (i, &unicode) == kResultOk)
            result.push_back (readExtended (unicode, fromUtf16));
        else if (factory2 != nullptr && factory2->getClassInfo2 (i, &ascii) == kResultOk)
            result.push_back (readExtended (ascii, fromAscii));
        else if (pluginFactory->getClassInfo (i, &basic) == kResultOk)
            result.push_back (readBasic (basic, vendor));
    }

    for (auto* f : { static_cast<FUnknown*> (factory3), static_cast<FUnknown*> (factory2) })
        if (f != nullptr)
            f->release();
    return result;
}

// The pointer points into `classes` and stays valid only while that vector lives unchanged.
const ClassInfo* findClass (const std::vector<ClassInfo>& classes, const juce::String& category)
{
    for (const auto& c : classes)
        if (c.category == category)
            return &c;
    return nullptr;
}
} // namespace vst3
