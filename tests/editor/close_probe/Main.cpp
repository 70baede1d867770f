// Opens and closes the plug-in's editor through the built module with nothing but raw VST3 calls,
// as a host does, and times the closing. It links neither the framework nor libcurl, so what the
// module brings in (libcurl among it) is unloaded with the module unless the module stays loaded.
//
//   tundrel_close_probe BUNDLE CACHE_FILE QUERY_LOG LOOKUP_SECONDS
//
// Meant to run where name lookups never get an answer (tests/editor/silent_resolver.py, which
// writes a line to QUERY_LOG for each query it receives). Rounds 1 to 3 remove the update check's
// cache first, so the editor starts a check; each waits until the check's lookup has reached the
// name server and at least 300 ms have passed, then closes the editor, destroys the processor and
// unloads the module, timing each step. Then it waits LOOKUP_SECONDS + 1 s, so that every lookup
// left pending returns into its code, and opens the editor once more, when the cache written by
// the abandoned checks says that no check is due. Prints one line per round:
//
//   round N lookups Q close_ms C processor_ms P unload_ms U
//
// and "done" when it got to the end.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

namespace
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;

double millisecondsToRun (const std::function<void()>& step)
{
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

int linesIn (const std::string& file)
{
    std::ifstream in (file);
    int lines = 0;
    for (std::string line; std::getline (in, line);)
        ++lines;
    return lines;
}

template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
}

// One load of the module with one instance: processor component and edit controller, connected.
class Instance
{
public:
    explicit Instance (const std::string& bundle)
    {
        const auto name = bundle.substr (bundle.find_last_of ('/') + 1);
        const auto binary = bundle + "/Contents/x86_64-linux/" + name.substr (0, name.rfind (".vst3")) + ".so";
        library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;

        const auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (library, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (library) || (factory = getFactory()) == nullptr)
            return;

        component = create<Vst::IComponent> (kVstAudioEffectClass, Vst::IComponent_iid);
        controller = create<Vst::IEditController> (kVstComponentControllerClass, Vst::IEditController_iid);
        if (component == nullptr || controller == nullptr || component->initialize (nullptr) != kResultOk
            || controller->initialize (nullptr) != kResultOk)
            return;

        componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        ready = componentPoint != nullptr && controllerPoint != nullptr && componentPoint->connect (controllerPoint) == kResultOk
             && controllerPoint->connect (componentPoint) == kResultOk;
    }

    bool isReady() const { return ready; }

    bool openEditor() { return (view = controller->createView (Vst::ViewType::kEditor)) != nullptr; }

    void closeEditor()
    {
        view->release();
        view = nullptr;
    }

    void destroyProcessor()
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        componentPoint->release();
        controllerPoint->release();
        controller->terminate();
        controller->release();
        component->terminate();
        component->release();
    }

    void unload()
    {
        factory->release();
        reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")) ();
        dlclose (library);
    }

private:
    template <typename Interface>
    Interface* create (const char* category, const TUID iid)
    {
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            void* made = nullptr;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
                return factory->createInstance (info.cid, iid, &made) == kResultOk ? static_cast<Interface*> (made) : nullptr;
        }
        return nullptr;
    }

    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    IPlugView* view = nullptr;
    bool ready = false;
};

// Opens the editor and closes it again, after its check's lookup has reached the name server
// when a check is due, or after 500 ms when none is.
bool runRound (int round, const std::string& bundle, const std::string& queryLog, bool checkDue)
{
    const auto queriesBefore = linesIn (queryLog);
    Instance instance (bundle);
    if (! instance.isReady() || ! instance.openEditor())
    {
        std::cerr << "round " << round << ": the module did not open its editor\n";
        return false;
    }

    const auto opened = Clock::now();
    const auto since = [&opened] { return Clock::now() - opened; };
    while (checkDue && linesIn (queryLog) == queriesBefore && since() < std::chrono::seconds (20))
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    std::this_thread::sleep_for (std::chrono::milliseconds (checkDue ? 300 : 500) - since());
    const auto lookups = linesIn (queryLog) - queriesBefore;

    const auto close = millisecondsToRun ([&] { instance.closeEditor(); });
    const auto processor = millisecondsToRun ([&] { instance.destroyProcessor(); });
    const auto unload = millisecondsToRun ([&] { instance.unload(); });
    std::cout << "round " << round << " lookups " << lookups << " close_ms " << close << " processor_ms " << processor
              << " unload_ms " << unload << std::endl;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: tundrel_close_probe BUNDLE CACHE_FILE QUERY_LOG LOOKUP_SECONDS\n";
        return 2;
    }
    const std::string bundle = argv[1], cacheFile = argv[2], queryLog = argv[3];
    const auto lookupTime = std::chrono::seconds (std::stoi (argv[4]) + 1);

    for (int round = 1; round <= 3; ++round)
    {
        std::remove (cacheFile.c_str());
        if (! runRound (round, bundle, queryLog, true))
            return 1;
    }

    std::this_thread::sleep_for (lookupTime);
    if (! runRound (4, bundle, queryLog, false))
        return 1;

    std::cout << "done" << std::endl;
    return 0;
}
