// Renders the gallery into a folder of PNG files and, with --verify, reads every file back and
// checks that it is a picture of the expected size with something drawn on it.
//
//   tundrel_gallery [--out DIR] [--only TEXT] [--verify]
#include "Gallery.h"
#include "Sandbox.h"

#include <iostream>

namespace gallery
{
namespace
{
// verify adds 2 * margin to the shot size, so an 84 by 110 shot is expected at 100 by 126 at 1x
// and 200 by 252 at 2x.
constexpr int margin = 8;
constexpr float scales[] { 1.0f, 2.0f };

// A function-local static lets Registration objects in other files append to it during static
// initialisation, whatever order those files are initialised in.
std::vector<Shot>& registry()
{
    static std::vector<Shot> shots;
    return shots;
}

// The editor's background around the component, so transparent parts read as they do in the editor.
class Backdrop : public juce::Component
{
public:
    explicit Backdrop (std::unique_ptr<juce::Component> shown, int width, int height) : content (std::move (shown))
    {
        // The backdrop is the shot size plus the margin on every side, and the content is inset by
        // that margin.
        setBounds (0, 0, width + 2 * margin, height + 2 * margin);
        addAndMakeVisible (*content);
        content->setBounds (margin, margin, width, height);
    }

    void paint (juce::Graphics& g) override { g.fillAll (qcw::ink); }

    std::unique_ptr<juce::Component> content;
};

class Row : public juce::Component
{
public:
    Row (std::vector<std::unique_ptr<juce::Component>> parts, int gapToUse) : children (std::move (parts)), gap (gapToUse)
    {
        for (auto& child : children)
            addAndMakeVisible (*child);
    }

    // Each child keeps the width it was given; all share the row's height.
    void resized() override
    {
        auto area = getLocalBounds();

        for (auto& child : children)
        {
            // removeFromLeft with the child's current width keeps that width and gives the child
            // the row's full height; a child wider than the space left is cut to what remains.
            child->setBounds (area.removeFromLeft (child->getWidth()));
            area.removeFromLeft (gap);
        }
    }

private:
    std::vector<std::unique_ptr<juce::Component>> children;
    int gap;
};

juce::File imageFile (const juce::File& folder, const Shot& shot, float scale)
{
    return folder.getChildFile (shot.name + "@" + juce::String (juce::roundToInt (scale)) + "x.png");
}

bool render (const Shot& shot, const juce::File& folder)
{
    // context is declared before backdrop, so the built component is destroyed first while the
    // processor and look-and-feels it uses are still alive.
    Context context;
    Backdrop backdrop (shot.build (context), shot.width, shot.height);

    for (auto scale : scales)
    {
        const auto image = backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true, scale);
        const auto file = imageFile (folder, shot, scale);
        // Any earlier file is deleted first, because FileOutputStream writes at the end of an
        // existing file instead of replacing it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        // A failure at either scale stops this shot and reports it as not written, though the 1x
        // file may already be on disk.
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return false;
    }

    return true;
}

bool hasTwoColours (const juce::Image& image)
{
    // The image counts as drawn when any pixel differs from the top-left one, which lies in the
    // backdrop margin, so a plain backdrop fill returns false.
    const auto first = image.getPixelAt (0, 0);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != first)
                return true;

    return false;
}

juce::String verify (const Shot& shot, const juce::File& folder)
{
    for (auto scale : scales)
    {
        const auto file = imageFile (folder, shot, scale);
        const auto image = juce::ImageFileFormat::loadFrom (file);
        // Sizes are scaled and then rounded, matching the snapshot of the margin-padded backdrop.
        const auto expectedWidth = juce::roundToInt (static_cast<float> (shot.width + 2 * margin) * scale);
        const auto expectedHeight = juce::roundToInt (static_cast<float> (shot.height + 2 * margin) * scale);

        if (! image.isValid())
            return file.getFileName() + ": missing or unreadable";

        if (image.getWidth() != expectedWidth || image.getHeight() != expectedHeight)
            return file.getFileName() + ": " + juce::String (image.getWidth()) + "x" + juce::String (image.getHeight())
                   + ", expected " + juce::String (expectedWidth) + "x" + juce::String (expectedHeight);

        if (! hasTwoColours (image))
            return file.getFileName() + ": blank";
    }

    return {};
}

int run (const juce::StringArray& args)
{
    // When a flag is the last argument, args[index + 1] is an empty string, so the folder becomes
    // the working directory itself and --only filters nothing.
    const auto outIndex = args.indexOf ("--out");
    const auto onlyIndex = args.indexOf ("--only");
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (outIndex >= 0 ? args[outIndex + 1] : "gallery");
    const auto only = onlyIndex >= 0 ? args[onlyIndex + 1] : juce::String();
    const bool check = args.contains ("--verify");

    // createDirectory also succeeds when the folder already exists.
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int passed = 0, failed = 0;

    for (const auto& shot : allShots())
    {
        // --only is a plain substring match on the shot name, so "knob" selects every knob shot.
        if (only.isNotEmpty() && ! shot.name.contains (only))
            continue;

        // Verification runs only on shots that were written, so each shot reports at most one
        // problem.
        auto problem = render (shot, folder) ? juce::String() : shot.name + ": could not be written";

        if (problem.isEmpty() && check)
            problem = verify (shot, folder);

        if (problem.isEmpty())
            ++passed;
        else
            ++failed, std::cerr << problem << "\n";
    }

    std::cout << "gallery: " << passed << " passed, " << failed << " failed (" << folder.getFullPathName() << ")\n";
    // The exit status is 0 only when nothing failed and at least one shot ran, so an --only text
    // that matches nothing gives 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}
} // namespace

void Context::setParameter (const juce::String& id, float value)
{
    // Ids that name no parameter are ignored; the plain value is mapped into 0..1 first, so on a
    // linear range from -24 to 24, a value of 12 becomes 0.75.
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

Registration::Registration (std::initializer_list<Shot> shots)
{
    // Shots are stored in registration order, which depends on static initialisation order, so
    // allShots sorts them by name.
    registry().insert (registry().end(), shots.begin(), shots.end());
}

std::vector<Shot> allShots()
{
    // A copy is sorted, so the registry itself keeps its original order.
    auto shots = registry();
    std::sort (shots.begin(), shots.end(), [] (const Shot& a, const Shot& b) { return a.name < b.name; });
    return shots;
}

std::unique_ptr<juce::Component> row (std::vector<std::unique_ptr<juce::Component>> children, int gap)
{
    return std::make_unique<Row> (std::move (children), gap);
}
} // namespace gallery

int main (int argc, char** argv)
{
    // The shots show a fresh installation; drawing them touches neither the user's folders nor the network.
    tundrel::sandbox::enter();
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto status = [&args]
    {
        // The GUI initialiser lives only inside this lambda, so JUCE is shut down before
        // sandbox::leave receives the status.
        juce::ScopedJuceInitialiser_GUI juce;

        // Popup menus place themselves on a display: without one the framework would crash in them.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << "tundrel_gallery needs a display: run it under an X server (xvfb-run when there is none)\n";
            return 1;
        }

        return gallery::run (args);
    }();
    return tundrel::sandbox::leave (status);
}
