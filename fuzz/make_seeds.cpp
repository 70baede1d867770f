// Writes the large seeds of the fuzzing corpus: stored states with tens of thousands of
// attributes or elements, which mutation alone does not grow. Run once after changing
// HostileStates.h:  tundrel_fuzz_seeds fuzz/corpus
#include "HostileStates.h"

#include <fstream>
#include <iostream>
#include <vector>

namespace
{
constexpr size_t seedBytes = 250 * 1000;

struct ShapeAndVersion
{
    hostile::Shape shape;
    int version;
};

struct CorpusSeeds
{
    const char* corpus;
    bool asHostState; // wrapped in the framework's envelope, as a host hands it back
    std::vector<ShapeAndVersion> seeds;
};

using hostile::Shape;
const CorpusSeeds corpora[] = {
    { "state", true, { { Shape::rootAttributes, 5 }, { Shape::frostAttributes, 5 }, { Shape::duckParams, 5 },
                       { Shape::paramAttributes, 10 }, { Shape::nestedElements, 10 } } },
    { "user_preset", false, { { Shape::rootAttributes, 5 }, { Shape::unknownParams, 10 }, { Shape::duplicateParams, 5 },
                              { Shape::nestedElements, 5 } } },
    { "sonderlift", false, { { Shape::rootAttributes, 1 }, { Shape::unknownParams, 2 }, { Shape::duplicateParams, 1 },
                             { Shape::paramAttributes, 2 } } },
};

const char* nameOf (Shape shape)
{
    for (const auto& entry : hostile::shapes)
        if (entry.shape == shape)
            return entry.name;
    return "unknown";
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tundrel_fuzz_seeds <corpus folder>\n";
        return 2;
    }

    for (const auto& [corpus, asHostState, seeds] : corpora)
    {
        for (const auto& [shape, version] : seeds)
        {
            const auto text = hostile::stateText (shape, version, seedBytes);
            const auto path = std::string (argv[1]) + "/" + corpus + "/large_" + nameOf (shape) + "_v" + std::to_string (version);
            std::ofstream out (path, std::ios::binary);
            out << (asHostState ? hostile::stateBlob (text) : text);
            if (! out)
            {
                std::cerr << "cannot write " << path << "\n";
                return 1;
            }
        }
    }
    return 0;
}
