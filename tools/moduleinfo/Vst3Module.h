#pragma once

// A VST3 bundle loaded the way hosts on Linux load one: the shared object in
// Contents/x86_64-linux opened, ModuleEntry called, the factory taken; destruction reverses it.

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <memory>
#include <vector>

namespace vst3
{
struct FactoryInfo
{
    juce::String vendor, url, email;
    Steinberg::int32 flags = 0;
};

// One class as the factory describes it, from the richest class-info interface it offers.
struct ClassInfo
{
    Steinberg::TUID cid {};
    juce::String category, name, vendor, version, sdkVersion;
    juce::StringArray subCategories;
    Steinberg::uint32 classFlags = 0;
    Steinberg::int32 cardinality = 0;

    // The 16 bytes of the class ID in order, as 32 upper-case hexadecimal digits.
    juce::String cidText() const;
};

class Module
{
public:
    // Null, with the reason in error, when the bundle cannot be loaded.
    static std::unique_ptr<Module> load (const juce::File& bundle, juce::String& error);
    ~Module();

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    FactoryInfo factoryInfo() const;
    std::vector<ClassInfo> classes() const;

    Steinberg::IPluginFactory& factory() const { return *pluginFactory; }

private:
    Module (void* library, Steinberg::IPluginFactory* factory);

    void* library;
    Steinberg::IPluginFactory* pluginFactory;
};

// The object's Interface (one reference, for the caller to release), or null.
template <typename Interface>
Interface* queryInterface (Steinberg::FUnknown& object)
{
    void* result = nullptr;
    return object.queryInterface (Interface::iid, &result) == Steinberg::kResultOk ? static_cast<Interface*> (result) : nullptr;
}

// The first class of a category ("Audio Module Class", "Component Controller Class"), or null.
const ClassInfo* findClass (const std::vector<ClassInfo>& classes, const juce::String& category);
} // namespace vst3
