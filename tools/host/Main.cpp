// Headless VST3 host: loads the Tundrel module through JUCE's VST3 hosting, as a DAW does, and
// lists its parameters and buses, checks bus layouts, renders WAV files and saves/restores state.
//
//   tundrel_host list     [--plugin B]
//   tundrel_host shot     [--plugin B] [--out DIR] [--sizes WxH,..] [--mono-out] [--state FILE] [--demo NAME]
//                         [--click X,Y ...] [id=value ...]
//   tundrel_host layouts  [--plugin B]
//   tundrel_host render   [--plugin B] --in IN.wav --out OUT.wav [--rate SR] [--block N | --blocks A,B,..]
//                         [--prepare-block N] [--mono-in] [--mono-out] [--direct-outs DIR]
//                         [--sidechain SC.wav] [--state FILE] [--save-state FILE] [--tail SECONDS] [id=value ...]
//
// `shot` opens the editor through the module's own view (needs an X display) at each size, 788x431,
// 1217x666 and 1862x1019 by default, and writes DIR/editor-WxH.png (DIR defaults to "shots").
// --click clicks the editor at window pixel X,Y after each resize (repeatable), as a user would.
// --demo switches the editor's demonstration hook on and names what it shows: "presetmenu",
// "importnote", "typein", "hover" or "tweakhover". A menu stays open only in a window that has the
// keyboard focus, which the window gets from a click: shoot the open preset menu with --click on the box.
//
// Parameters are set by identifier in plain units ("lofx57_gain=-6", "hih_mute=Off", "usr1_cab=HI VALVE").

#include "BareProcessor.h"
#include "EditorShot.h"
#include "FloatWav.h"
#include "Vst3Module.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>

namespace
{
// Parsed command line with defaults for every command; each command reads only the fields it uses.
// A rate of 0 means the input file's rate, a prepareBlock of 0 means the largest block, a negative
// tailSeconds means the plug-in's own tail, and render cycles through the block list.
struct Options
{
    juce::String command;
    juce::File plugin = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Tundrel.vst3");
    juce::File input, output, sidechain, directOuts, stateIn, stateOut;
    juce::String demo;
    juce::Array<juce::Point<int>> clicks;
    double rate = 0.0;
    // One block size of 512 until --block or --blocks replaces the list.
    juce::Array<int> blocks { 512 };
    int prepareBlock = 0;
    bool monoIn = false, monoOut = false;
    double tailSeconds = -1.0;
    juce::Array<juce::Rectangle<int>> sizes { juce::Rectangle<int> (788, 431), juce::Rectangle<int> (1217, 666),
                                              juce::Rectangle<int> (1862, 1019) };
    // settings keeps the last value given for an identifier, while settingOrder records every
    // occurrence, so settings are applied in command-line order.
    juce::StringPairArray settings;
    juce::StringArray settingOrder;
};

// Prints the message prefixed with the tool name on stderr and returns exit status 1, so callers
// can return its result directly.
int fail (const juce::String& message)
{
    std::cerr << "tundrel_host: " << message << std::endl;
    return 1;
}

// The first argument becomes the command, unchecked here; each later one is an option, a flag or
// an id=value setting. Parsing stops at the first recorded error; the block and size checks run
// after all arguments, so among them the last failing check's message is the one kept.
bool parseOptions (const juce::StringArray& args, Options& o, juce::String& error)
{
    if (args.isEmpty())
    {
        error = "usage: tundrel_host list|layouts|render|shot [options]";
        return false;
    }

    o.command = args[0];
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Takes the following argument as this option's value and moves i past it, so the loop
        // does not read the value as an option.
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                error = a + " needs a value";
            return args[++i];
        };
        // Relative paths resolve against the working directory, not the executable's folder.
        auto file = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (next()); };

        // Options are matched exactly before the id=value case, so an option name never reads as a
        // setting; --block and --blocks both replace the whole list, whichever comes last winning.
        if (a == "--plugin") o.plugin = file();
        else if (a == "--in") o.input = file();
        else if (a == "--out") o.output = file();
        else if (a == "--sidechain") o.sidechain = file();
        else if (a == "--direct-outs") o.directOuts = file();
        else if (a == "--state") o.stateIn = file();
        else if (a == "--save-state") o.stateOut = file();
        else if (a == "--rate") o.rate = next().getDoubleValue();
        else if (a == "--block") o.blocks = { next().getIntValue() };
        else if (a == "--prepare-block") o.prepareBlock = next().getIntValue();
        else if (a == "--tail") o.tailSeconds = next().getDoubleValue();
        else if (a == "--demo") o.demo = next();
        else if (a == "--click")
        {
            // A click is X,Y in window pixels; a missing or non-numeric part reads as 0.
            const auto xy = juce::StringArray::fromTokens (next(), ",", {});
            o.clicks.add ({ xy[0].getIntValue(), xy[1].getIntValue() });
        }
        else if (a == "--mono-in") o.monoIn = true;
        else if (a == "--mono-out") o.monoOut = true;
        else if (a == "--sizes")
        {
            // --sizes replaces the defaults; each token splits at its first x in either case, so
            // "800X600" gives 800 by 600, and a token without x keeps its number as the width with
            // a height of 0, which the check below rejects.
            o.sizes.clear();
            for (const auto& size : juce::StringArray::fromTokens (next(), ",", {}))
                o.sizes.add ({ size.upToFirstOccurrenceOf ("x", false, true).getIntValue(),
                               size.fromFirstOccurrenceOf ("x", false, true).getIntValue() });
        }
        else if (a == "--blocks")
        {
            // Each comma-separated size is kept in order; render cycles through them block by
            // block.
            o.blocks.clear();
            for (const auto& n : juce::StringArray::fromTokens (next(), ",", {}))
                o.blocks.add (n.getIntValue());
        }
        else if (a.contains ("="))
        {
            // Both sides are trimmed; the identifier is only checked against the plug-in's
            // parameters when the settings are applied.
            const auto id = a.upToFirstOccurrenceOf ("=", false, false).trim();
            o.settings.set (id, a.fromFirstOccurrenceOf ("=", false, false).trim());
            o.settingOrder.add (id);
        }
        else
            error = "unknown argument " + a;

        if (error.isNotEmpty())
            return false;
    }

    // A block size of 0 passes this check; negative sizes and empty rectangles do not.
    for (int b : o.blocks)
        if (b < 0)
            error = "block sizes must not be negative";
    for (const auto& size : o.sizes)
        if (size.isEmpty())
            error = "sizes are WIDTHxHEIGHT, both above 0";
    return error.isEmpty();
}

// A scanning VST3PluginFormat lists the types in the bundle and the first one is instantiated at
// the given rate and block size through the format manager, which fills error when instantiation
// fails.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double rate, int block, juce::String& error)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat().findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return {};
    }
    return formats.createPluginInstance (*types[0], rate, block, error);
}

// The module publishes each parameter under a 31-bit hash of its identifier; the product's own
// layout gives the identifiers back.
std::map<juce::String, juce::String> identifiersByVstId()
{
    std::map<juce::String, juce::String> ids;

    // A processor that does nothing owns a tree built from the same layout the product uses, so
    // identifiers come from that layout and not from the loaded module.
    hosting::BareProcessor probe;

    juce::AudioProcessorValueTreeState tree (probe, nullptr, "PARAMS", TundrelProcessor::createLayout());
    // Each identifier's String hash is masked to 31 bits and written as decimal text, the form
    // compared below with getParameterID(): a hash of 0x80000005 becomes the key "5".
    for (auto* p : probe.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids[juce::String ((juce::uint32) withId->paramID.hashCode() & 0x7fffffffu)] = withId->paramID;
    return ids;
}

juce::String channelSetName (const juce::AudioChannelSet& set)
{
    return set.isDisabled() ? juce::String ("disabled") : set.getDescription();
}

// One tab-separated row per parameter: index, identifier (or - when none hashes to the module's
// id), module id, name, unit label, default as text and step count; then every bus with its
// default layout and whether it is enabled.
int listPlugin (juce::AudioPluginInstance& plugin)
{
    const auto ids = identifiersByVstId();
    const auto& params = plugin.getParameters();
    std::cout << "parameters " << params.size() << "\n";

    for (auto* p : params)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        const auto vstId = hosted != nullptr ? hosted->getParameterID() : juce::String();
        const auto found = ids.find (vstId);
        const auto id = found != ids.end() ? found->second : juce::String ("-");
        std::cout << p->getParameterIndex() << "\t" << id << "\t" << vstId << "\t" << p->getName (256) << "\t"
                  << p->getLabel() << "\t" << p->getText (p->getDefaultValue(), 256) << "\t" << p->getNumSteps() << "\n";
    }

    for (bool isInput : { true, false })
    {
        std::cout << (isInput ? "inputs " : "outputs ") << plugin.getBusCount (isInput) << "\n";
        for (int b = 0; b < plugin.getBusCount (isInput); ++b)
        {
            auto* bus = plugin.getBus (isInput, b);
            std::cout << (isInput ? "in" : "out") << "\t" << b << "\t" << bus->getName() << "\t"
                      << channelSetName (bus->getDefaultLayout()) << "\t" << (bus->isEnabled() ? "enabled" : "disabled") << "\n";
        }
    }
    return 0;
}

// Bus 0 in each direction takes the main set; every further input bus takes the sidechain set and
// every further output bus the direct-out set, so all direct outs share one layout.
juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioPluginInstance& plugin,
                                              juce::AudioChannelSet mainIn, juce::AudioChannelSet mainOut,
                                              juce::AudioChannelSet directOut, juce::AudioChannelSet sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    for (int b = 0; b < plugin.getBusCount (true); ++b)
        layout.inputBuses.add (b == 0 ? mainIn : sidechain);
    for (int b = 0; b < plugin.getBusCount (false); ++b)
        layout.outputBuses.add (b == 0 ? mainOut : directOut);
    return layout;
}

// Asks the plug-in whether each of nine layouts is supported, without applying any of them, and
// prints accepted or refused per case; refusals are results, so the status is always 0.
int checkLayouts (juce::AudioPluginInstance& plugin)
{
    using Set = juce::AudioChannelSet;
    const auto mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled();

    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
    };
    std::vector<Case> cases {
        { "stereo-in stereo-out", makeLayout (plugin, stereo, stereo, off, off) },
        { "mono-in stereo-out", makeLayout (plugin, mono, stereo, off, off) },
        { "stereo-in mono-out", makeLayout (plugin, stereo, mono, off, off) },
        { "mono-in mono-out", makeLayout (plugin, mono, mono, off, off) },
        { "stereo direct outs", makeLayout (plugin, stereo, stereo, stereo, off) },
        { "mono direct outs", makeLayout (plugin, stereo, stereo, mono, off) },
        { "mono sidechain", makeLayout (plugin, stereo, stereo, off, mono) },
        { "stereo sidechain", makeLayout (plugin, stereo, stereo, off, stereo) },
        { "surround main out", makeLayout (plugin, stereo, Set::create5point1(), off, off) },
    };

    for (const auto& c : cases)
        std::cout << c.name << "\t" << (plugin.checkBusesLayoutSupported (c.layout) ? "accepted" : "refused") << "\n";
    return 0;
}

// The module reports a latency change through a component restart that the framework's VST3
// hosting passes on asynchronously, through the module's message thread and then ours: run the
// message loop until the host's figure is the one the module's processor gives now.
void waitForLatencyReport (juce::AudioPluginInstance& plugin)
{
    // Reaches the module's IAudioProcessor through the VST3 client extension, so the latency can
    // be asked of the module itself and not of the host's reported figure.
    struct ProcessorOf : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        void visitVST3Client (const VST3Client& client) override
        {
            if (auto* component = client.getIComponentPtr())
                processor = vst3::queryInterface<Steinberg::Vst::IAudioProcessor> (*component);
        }
    } visitor;
    plugin.getExtensions (visitor);
    auto* processor = visitor.processor;
    if (processor == nullptr)
        return;

    // Dispatches in 20 ms slices, at least once, until the two figures agree or 10 s have passed,
    // so a latency that never settles costs 10 s instead of hanging.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    do
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    while (plugin.getLatencySamples() != (int) processor->getLatencySamples() && juce::Time::getMillisecondCounter() < deadline);
    // Drops the interface reference the query returned.
    processor->release();
}

// Reads every channel and sample of any basic format into buffer, resized to fit, and reports the
// file's rate; false only when no reader opens the file.
bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    rate = reader->sampleRate;
    return true;
}

// Replaces the file with `size` bytes; the reason it could not, or empty when it did.
juce::String writeWhole (const juce::File& file, const void* data, size_t size)
{
    std::FILE* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (out == nullptr)
        return std::strerror (errno);
    // errno is saved right after the write, before fclose can change it, so a short write reports
    // its own cause; a close failure is reported only when the write itself succeeded.
    const bool written = std::fwrite (data, 1, size, out) == size;
    const int writeError = errno;
    const bool closed = std::fclose (out) == 0;
    return ! written ? std::strerror (writeError) : ! closed ? std::strerror (errno) : juce::String();
}

// Interleaves frame by frame, channel 0 first, so for 2 channels sample i of channel 1 lands at
// 2i+1, then encodes as float WAV at the rate rounded to whole hertz; an empty encoding means the
// encoder refused that shape.
juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    const int channels = buffer.getNumChannels(), frames = buffer.getNumSamples();
    std::vector<float> interleaved ((size_t) channels * (size_t) frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            interleaved[(size_t) i * (size_t) channels + (size_t) ch] = buffer.getSample (ch, i);
    const auto bytes = wav::encodeFloat (interleaved, { channels, (int) std::lround (rate) });
    if (bytes.empty())
        return "no WAV file holds " + juce::String (channels) + " channels at " + juce::String (rate) + " Hz";
    return writeWhole (file, bytes.data(), bytes.size());
}

// Maps identifiers to the loaded plug-in's parameters through the hashed ids, then sets each
// setting in command-line order from its text in plain units, notifying the host as a user edit
// would. The first unknown identifier stops it, leaving earlier settings applied.
bool applySettings (juce::AudioPluginInstance& plugin, const Options& o, juce::String& error)
{
    const auto ids = identifiersByVstId();
    std::map<juce::String, juce::AudioProcessorParameter*> byId;
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (auto found = ids.find (hosted->getParameterID()); found != ids.end())
                byId[found->second] = p;

    for (const auto& id : o.settingOrder)
    {
        auto found = byId.find (id);
        if (found == byId.end())
        {
            error = "unknown parameter " + id;
            return false;
        }
        auto* p = found->second;
        p->setValueNotifyingHost (p->getValueForText (o.settings[id]));
    }
    return true;
}

// Largest absolute sample over all channels, in linear full scale; 0 for an empty buffer.
double peakOf (const juce::AudioBuffer<float>& b)
{
    double peak = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            peak = std::max (peak, (double) std::abs (b.getSample (c, i)));
    return peak;
}

// RMS over every sample of every channel together, summed in double: a stereo buffer with one
// channel at 1.0 and one silent gives sqrt(0.5), about 0.707.
double rmsOf (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    const auto count = (double) b.getNumChannels() * b.getNumSamples();
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

// Only a failed file read is an error; what the plug-in does with the bytes is not checked.
bool restoreState (juce::AudioPluginInstance& plugin, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock state;
    if (! file.loadFileAsData (state))
    {
        error = "cannot read " + file.getFullPathName();
        return false;
    }
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}

// Bus layout, then the saved state and the settings, then preparation, as a host loads a project.
bool prepare (juce::AudioPluginInstance& plugin, const juce::AudioProcessor::BusesLayout& layout, const Options& o,
              double rate, int block, juce::String& error)
{
    if (! plugin.setBusesLayout (layout))
    {
        error = "the plug-in refused the bus layout";
        return false;
    }
    // State is restored before the command-line settings, so a setting overrides the stored value;
    // settings are applied with or without a state file.
    if ((o.stateIn != juce::File() && ! restoreState (plugin, o.stateIn, error)) || ! applySettings (plugin, o, error))
        return false;

    // Rate and block size are set before prepareToPlay, and the latency is awaited afterwards so
    // the figure printed after rendering matches the module's.
    plugin.setRateAndBufferSizeDetails (rate, block);
    plugin.prepareToPlay (rate, block);
    waitForLatencyReport (plugin);
    return true;
}

// Reads the input and optional sidechain, loads and prepares the plug-in, then feeds input plus
// tail through processBlock in blocks cycled from the list, keeping every output channel. It
// writes the main out, each direct-out bus and the saved state, then prints peak, RMS, latency and
// the ratio of processing time to rendered time.
int render (const Options& o)
{
    juce::AudioBuffer<float> input, sidechainIn;
    double fileRate = 0.0, sidechainRate = 0.0;
    if (! readWav (o.input, input, fileRate))
        return fail ("cannot read " + o.input.getFullPathName());
    if (o.sidechain != juce::File() && ! readWav (o.sidechain, sidechainIn, sidechainRate))
        return fail ("cannot read " + o.sidechain.getFullPathName());

    // --rate replaces the file's rate; the samples are passed on unchanged, not resampled.
    const double rate = o.rate > 0.0 ? o.rate : fileRate;
    // The prepare size defaults to the largest block, at least 1, so no block exceeds it unless
    // --prepare-block names a smaller one.
    int largestBlock = 1;
    for (int b : o.blocks)
        largestBlock = std::max (largestBlock, b);
    const int prepareBlock = o.prepareBlock > 0 ? o.prepareBlock : largestBlock;

    juce::String error;
    auto plugin = loadPlugin (o.plugin, rate, prepareBlock, error);
    if (plugin == nullptr)
        return fail (error);

    using Set = juce::AudioChannelSet;
    // Direct outs are enabled, in stereo, only when a folder is given; the sidechain takes the
    // file's channel count capped at 2, so a 6-channel file feeds a stereo sidechain.
    const bool withDirect = o.directOuts != juce::File();
    const bool withSidechain = sidechainIn.getNumChannels() > 0;
    const auto layout = makeLayout (*plugin, o.monoIn ? Set::mono() : Set::stereo(), o.monoOut ? Set::mono() : Set::stereo(),
                                    withDirect ? Set::stereo() : Set::disabled(),
                                    withSidechain ? Set::canonicalChannelSet (juce::jmin (2, sidechainIn.getNumChannels())) : Set::disabled());
    if (! prepare (*plugin, layout, o, rate, prepareBlock, error))
        return fail (error);

    // The tail is rounded to samples: a 2 s input at 48 kHz with a 0.5 s tail renders 96000 +
    // 24000 = 120000 samples.
    const double tail = o.tailSeconds >= 0.0 ? o.tailSeconds : plugin->getTailLengthSeconds();
    const int total = input.getNumSamples() + (int) std::lround (tail * rate);
    const int numIn = plugin->getTotalNumInputChannels(), numOut = plugin->getTotalNumOutputChannels();
    const int mainIns = plugin->getChannelCountOfBus (true, 0), mainOuts = plugin->getChannelCountOfBus (false, 0);

    // One buffer carries both input and output, with as many channels as the wider of the two
    // totals and room for the largest block; it is shrunk per block below without reallocating.
    juce::AudioBuffer<float> block (std::max (numIn, numOut), std::max (1, largestBlock));
    juce::AudioBuffer<float> outputs (numOut, total);
    juce::MidiBuffer midi;

    // Reads sample i of channel ch, reusing the last channel when ch exceeds the file's channels,
    // so a mono file feeds both sides of a stereo bus, and giving silence past the file's end,
    // which fills the tail.
    auto source = [] (const juce::AudioBuffer<float>& b, int ch, int i)
    {
        return b.getNumChannels() > 0 && i < b.getNumSamples() ? b.getSample (std::min (ch, b.getNumChannels() - 1), i) : 0.0f;
    };

    const auto start = std::chrono::steady_clock::now();
    // n counts blocks to cycle through the list and pos advances by each block's size.
    for (int pos = 0, n = 0; pos < total; ++n)
    {
        // With blocks 64,480 the sizes run 64, 480, 64, ... and the last block is cut to what
        // remains of total.
        const int size = std::min (o.blocks[n % o.blocks.size()], total - pos);
        block.setSize (block.getNumChannels(), size, false, false, true);
        // Cleared each block so channels no input fills start silent instead of holding the
        // previous block's output.
        block.clear();
        for (int ch = 0; ch < mainIns; ++ch)
            for (int i = 0; i < size; ++i)
                block.setSample (ch, i, source (input, ch, pos + i));
        // Channels after the main input bus are the sidechain's, taken in order from the sidechain
        // file.
        for (int ch = mainIns; ch < numIn; ++ch)
            for (int i = 0; i < size; ++i)
                block.setSample (ch, i, source (sidechainIn, ch - mainIns, pos + i));

        plugin->processBlock (block, midi);

        // Every output channel is kept, in the plug-in's bus order with the main out first; the
        // direct-out copy below finds each bus's channels by index in this layout.
        for (int ch = 0; ch < numOut; ++ch)
            outputs.copyFrom (ch, pos, block, ch, 0, size);
        pos += size;
    }
    // The timing covers only the processing loop, not file reading, loading or writing.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    plugin->releaseResources();

    juce::AudioBuffer<float> mainOut (mainOuts, total);
    for (int ch = 0; ch < mainOuts; ++ch)
        mainOut.copyFrom (ch, 0, outputs, ch, 0, total);

    // Every output is tried; each one that cannot be written is named with the reason.
    int unwritten = 0;
    const auto check = [&unwritten] (const juce::File& file, const juce::String& reason)
    {
        if (reason.isEmpty())
            return;
        fail ("cannot write " + file.getFullPathName() + ": " + reason);
        ++unwritten;
    };
    // The main out is written even when later writes fail; every failure is counted through check.
    check (o.output, writeWav (o.output, mainOut, rate));

    if (withDirect)
    {
        // A folder that cannot be created is reported once and skips every direct-out file.
        const auto folder = o.directOuts.createDirectory();
        check (o.directOuts, folder.getErrorMessage());
        for (int b = 1; folder.wasOk() && b < plugin->getBusCount (false); ++b)
        {
            // Each direct bus's channels are located by their index in the process buffer and
            // written as <bus name>.wav.
            const int first = plugin->getChannelIndexInProcessBlockBuffer (false, b, 0);
            const int count = plugin->getChannelCountOfBus (false, b);
            juce::AudioBuffer<float> direct (count, total);
            for (int ch = 0; ch < count; ++ch)
                direct.copyFrom (ch, 0, outputs, first + ch, 0, total);
            const auto file = o.directOuts.getChildFile (plugin->getBus (false, b)->getName() + ".wav");
            check (file, writeWav (file, direct, rate));
        }
    }

    // State is saved after rendering, so it holds what the state file, the settings and processing
    // left in the plug-in.
    if (o.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        check (o.stateOut, writeWhole (o.stateOut, state.getData(), state.getSize()));
    }
    if (unwritten > 0)
        return 1;

    // realtime_factor is processing time over rendered audio time: 0.5 means twice as fast as real
    // time.
    const double seconds = total / rate;
    std::cout << "peak " << peakOf (mainOut) << "\nrms " << rmsOf (mainOut) << "\nlatency " << plugin->getLatencySamples()
              << "\nrealtime_factor " << (seconds > 0.0 ? elapsed.count() / seconds : 0.0) << std::endl;
    return 0;
}
// Loads and prepares the plug-in at 48 kHz with 512-sample blocks and a stereo input, applying
// state and settings as render does, then photographs its editor into --out or ./shots.
int shoot (const Options& o)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    juce::String error;
    auto plugin = loadPlugin (o.plugin, rate, block, error);
    if (plugin == nullptr)
        return fail (error);

    using Set = juce::AudioChannelSet;
    const auto layout = makeLayout (*plugin, Set::stereo(), o.monoOut ? Set::mono() : Set::stereo(), Set::disabled(), Set::disabled());
    if (! prepare (*plugin, layout, o, rate, block, error))
        return fail (error);

    // read by the module's editor: the hook is ours to switch on, never a project's
    if (o.demo.isNotEmpty())
        setenv ("TUNDREL_UI_DEMO", o.demo.toRawUTF8(), 1);

    // --out names the shot folder here, while render uses it as the output WAV file.
    const auto folder = o.output != juce::File() ? o.output : juce::File::getCurrentWorkingDirectory().getChildFile ("shots");
    const int result = editorshot::shootEditor (*plugin, folder, o.sizes, o.clicks);
    plugin->releaseResources();
    return result;
}
} // namespace

// prepareDisplay runs before the framework initialiser so the atoms exist before the framework
// connects; render and shot load the plug-in themselves at their own rate and block size, while
// list and layouts share a 48 kHz, 512-sample load.
int main (int argc, char* argv[])
{
    editorshot::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    juce::String error;
    if (! parseOptions (args, options, error))
        return fail (error);

    if (options.command == "render")
        return render (options);
    if (options.command == "shot")
        return shoot (options);

    // Any command other than the four is refused before a plug-in is loaded.
    if (options.command != "list" && options.command != "layouts")
        return fail ("unknown command " + options.command);

    auto plugin = loadPlugin (options.plugin, 48000.0, 512, error);
    if (plugin == nullptr)
        return fail (error);
    return options.command == "list" ? listPlugin (*plugin) : checkLayouts (*plugin);
}
