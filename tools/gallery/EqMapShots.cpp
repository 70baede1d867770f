// The EQ map and the spectrum view, over the spectrum of a real render of a synthesised bass DI.
#include "Gallery.h"
#include "editor/Analyzer.h"
#include "editor/EqGraph.h"

namespace
{
using Node = tdx::EqGraph::Node;

constexpr int mapWidth = 1000, mapHeight = 460;      // the map view's share of the strip area
constexpr int shortMapWidth = 760, shortMapHeight = 160;
constexpr int spectrumWidth = 1022, spectrumHeight = 96;
constexpr double renderRate = 48000.0;
constexpr int renderBlock = 512;

// A fingered riff (E1, A1, D2, G2, an octave E2): each note a decaying stack of harmonics with a
// short pluck of noise, the kind of signal a bass DI carries.
float bassRiff (long long n)
{
    static constexpr double notes[] { 41.2, 55.0, 73.4, 98.0, 82.4 };
    const double t = (double) n / renderRate;
    const double noteLength = 0.22;
    const auto index = (size_t) (t / noteLength) % std::size (notes);
    const double age = std::fmod (t, noteLength);
    const double w = juce::MathConstants<double>::twoPi * notes[index] * age;
    double x = 0.0;

    for (int h = 1; h <= 14; ++h)
        x += std::sin (h * w + 0.4 * h) / (h * (1.0 + 0.15 * h)) * std::exp (-age * (3.0 + 1.5 * h));

    const double pluck = std::exp (-age * 400.0) * std::sin (12345.678 * (double) (n % 9973));
    return (float) (0.45 * x + 0.05 * pluck);
}

// Runs the processor (preparation puts the cabinet and room responses in place) over about a
// second of the riff, with the analyser ticking at the editor's 30 Hz.
void renderSpectrum (gallery::Context& c, tdx::Analyzer& analyzer)
{
    auto& processor = c.processor;
    processor.setRateAndBufferSizeDetails (renderRate, renderBlock);
    processor.prepareToPlay (renderRate, renderBlock);
    juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                                     renderBlock);
    juce::MidiBuffer midi;
    long long position = 0;

    for (int block = 0; block < 96; ++block)
    {
        buffer.clear();
        for (int i = 0; i < renderBlock; ++i)
            for (int ch = 0; ch < processor.getChannelCountOfBus (true, 0); ++ch)
                buffer.setSample (ch, i, bassRiff (position + i));

        position += renderBlock;
        processor.processBlock (buffer, midi);

        if (block % 3 == 2)
            analyzer.analyse();
    }
}

// Several strips shaped beyond their defaults, the HI and ROOM groups on, one user strip in use.
void shapeSeveralStrips (gallery::Context& c)
{
    for (auto [id, value] : { std::pair { "grp_hi_on", 1.0f }, { "grp_room_on", 1.0f }, { "usr1_active", 1.0f },
                              { "usr1_cab", 5.0f }, { "sub_eq_lpf", 140.0f }, { "lowcln1_eq_gain", 4.5f },
                              { "lowcln1_eq_freq", 120.0f }, { "lofx57_eq_gain", -6.0f }, { "lofx57_eq_freq", 1200.0f },
                              { "lofx421_eq_hpf", 180.0f }, { "lofx421_eq_gain", 5.0f }, { "lofx421_eq_freq", 2600.0f },
                              { "roomfar_eq_hpf", 300.0f }, { "roomfar_eq_lpf", 6000.0f }, { "usr1_eq_gain", 8.0f },
                              { "usr1_eq_freq", 350.0f }, { "usr1_eq_lpf", 9000.0f } })
        c.setParameter (id, value);
}

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> where)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), where, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, where, now, 1, false };
}

struct MapShot
{
    tdx::EqGraph& map;

    void hover (int band, Node node)
    {
        map.mouseMove (mouseAt (map, map.nodePos (map.bands[(size_t) band], node)));
    }

    // The map as it looks while a node is held in HEAR BAND: the node moved, the read-out on it.
    void heldInHearBand (int band, Node node, const char* parameterId, float movedTo, gallery::Context& c)
    {
        while (map.hearMode != tdx::EqGraph::hearBand)
            map.hearButton->onClick();

        c.setParameter (parameterId, movedTo);
        map.dragBand = band;
        map.dragNode = node;
    }
};

// A map over a rendered spectrum, set up by `state` and refreshed as the editor's timer would.
std::unique_ptr<juce::Component> eqMap (gallery::Context& c, std::function<void (gallery::Context&)> parameters,
                                        std::function<void (MapShot&)> state, bool render = true,
                                        juce::Point<int> size = { mapWidth, mapHeight })
{
    if (parameters)
        parameters (c);

    auto& analyzer = c.make<tdx::Analyzer> (c.processor);
    if (render)
        renderSpectrum (c, analyzer);
    else
        analyzer.enabled = false;

    auto map = std::make_unique<tdx::EqGraph> (c.processor, analyzer, c.knobLnf, c.panLnf);
    map->setSize (size.x, size.y);
    MapShot shot { *map };
    state (shot);
    map->refresh();
    return map;
}

std::unique_ptr<juce::Component> spectrum (gallery::Context& c, int viewMode, bool on)
{
    auto view = std::make_unique<tdx::Analyzer> (c.processor);
    renderSpectrum (c, *view);
    view->viewMode = viewMode;

    if (! on)
    {
        c.setParameter ("analyzer", 0.0f);
        view->analyse();
    }

    return view;
}

const gallery::Registration eqMapShots {
    { "eqmap-shaped-focus-hover", mapWidth, mapHeight, [] (gallery::Context& c)
      {
          return eqMap (c, shapeSeveralStrips, [] (MapShot& s)
          {
              s.map.setFocus (3);
              s.map.setStripHover (10);
              s.hover (1, Node::Bell);
          });
      } },
    { "eqmap-readout-right", mapWidth, mapHeight, [] (gallery::Context& c)
      {
          return eqMap (c, [] (gallery::Context& g)
          {
              g.setParameter ("hih_eq_lpf", 18500.0f);
              g.setParameter ("grp_hi_on", 1.0f);
          },
          [] (MapShot& s)
          {
              s.map.setFocus (9);
              s.hover (9, Node::Lpf);
          });
      } },
    { "eqmap-readout-left", mapWidth, mapHeight, [] (gallery::Context& c)
      {
          return eqMap (c, [] (gallery::Context& g) { g.setParameter ("lowcln2_eq_hpf", 20.0f); },
                        [] (MapShot& s)
                        {
                            s.map.setFocus (2);
                            s.hover (2, Node::Hpf);
                        });
      } },
    // A short map: the +12 dB bell sits near the top, so its read-out goes below it.
    { "eqmap-readout-top-short", shortMapWidth, shortMapHeight, [] (gallery::Context& c)
      {
          return eqMap (
              c,
              [] (gallery::Context& g)
              {
                  g.setParameter ("lowcln2_eq_gain", 12.0f);
                  g.setParameter ("lowcln2_eq_freq", 90.0f);
              },
              [] (MapShot& s)
              {
                  s.map.setFocus (2);
                  s.hover (2, Node::Bell);
              },
              true, { shortMapWidth, shortMapHeight });
      } },
    // A bell pulled below the plot by a low-pass: its node sits on the bottom edge, the read-out above it.
    { "eqmap-readout-bottom", mapWidth, mapHeight, [] (gallery::Context& c)
      {
          return eqMap (c, [] (gallery::Context& g)
          {
              g.setParameter ("lofxtwt_eq_lpf", 300.0f);
              g.setParameter ("lofxtwt_eq_freq", 6000.0f);
              g.setParameter ("lofxtwt_eq_gain", -12.0f);
          },
          [] (MapShot& s)
          {
              s.map.setFocus (5);
              s.hover (5, Node::Bell);
          });
      } },
    { "eqmap-solo-rail-hover", mapWidth, mapHeight, [] (gallery::Context& c)
      {
          return eqMap (c, shapeSeveralStrips, [] (MapShot& s)
          {
              s.map.setFocus (4);
              s.map.shapesButton->onClick();
              s.map.setStripHover (1);
          });
      } },
    { "eqmap-hear-band-drag", mapWidth, mapHeight, [] (gallery::Context& c)
      {
          return eqMap (c, shapeSeveralStrips, [&c] (MapShot& s)
          {
              s.map.setFocus (4);
              s.heldInHearBand (4, Node::Hpf, "lofx421_eq_hpf", 260.0f, c);
          });
      } },
    { "eqmap-focus-powered-off", mapWidth, mapHeight, [] (gallery::Context& c)
      {
          return eqMap (c, [] (gallery::Context& g)
          {
              shapeSeveralStrips (g);
              g.setParameter ("lofx57_mute", 1.0f);
          },
          [] (MapShot& s) { s.map.setFocus (3); });
      } },
    { "eqmap-no-focus-spectrum-off", mapWidth, mapHeight, [] (gallery::Context& c)
      { return eqMap (c, {}, [] (MapShot&) {}, false); } },

    { "spectrum-all", spectrumWidth, spectrumHeight, [] (gallery::Context& c) { return spectrum (c, tdx::Analyzer::viewAll, true); } },
    { "spectrum-pre", spectrumWidth, spectrumHeight, [] (gallery::Context& c) { return spectrum (c, tdx::Analyzer::viewPre, true); } },
    { "spectrum-post", spectrumWidth, spectrumHeight, [] (gallery::Context& c) { return spectrum (c, tdx::Analyzer::viewPost, true); } },
    { "spectrum-off", spectrumWidth, spectrumHeight, [] (gallery::Context& c) { return spectrum (c, tdx::Analyzer::viewAll, false); } },
};
} // namespace
