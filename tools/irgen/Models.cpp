#include "Models.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace irgen
{
// =====================================================================================
// Loudspeakers
//
// A driver in a box is, at the low end, a high-pass whose order and Q follow the enclosure:
// a ported box is fourth order (port tuning + driver resonance), the driver's resonance in the
// box shows as a peak of the second section. At the top the moving mass and the voice-coil
// inductance roll the response off at second order, cone break-up adds a cluster of narrow
// peaks just below that, and beyond break-up the cone stops radiating on axis (steep
// fourth-order fall). Panels and the inner air add small low-mid peaks and dips.
// =====================================================================================

namespace
{
struct Driver
{
    double enclosureHz;  // the box (vent tuning, or the cabinet's own low cut): damped section
    double resonanceHz;  // the driver's resonance in the box: a peaked section
    double resonanceQ;
    Chain body;          // panel and inner-air resonances, cone body
    double massHz;       // moving mass and voice-coil inductance: second-order roll-off
    double massQ;
    Chain breakUp;       // cone break-up peaks
    double topHz;        // past break-up: steep fourth-order fall
};

Chain driverResponse (const Driver& d)
{
    return Chain { highPass (d.enclosureHz, 0.62), highPass (d.resonanceHz, d.resonanceQ) } + d.body
         + Chain { lowPass (d.massHz, d.massQ) } + d.breakUp + lowPass4 (d.topHz);
}
} // namespace

// 15" woofer in a ported 1x15: vent at 36 Hz, resonance bump in the low 50s, mass roll-off from
// 1.3 kHz, break-up at 1.1/1.6/2.1 kHz, nothing on axis above about 3 kHz.
Chain bass15Ported()
{
    return driverResponse ({ 36.0, 46.0, 1.6, { peak (170.0, 3.0, 1.5), peak (330.0, 4.0, -2.0) }, 1300.0, 0.85,
                             { peak (1100.0, 4.0, 3.0), peak (1600.0, 5.0, 4.0), peak (2100.0, 6.0, 2.5) }, 2900.0 });
}

// 12" woofer in a smaller ported box: tighter, resonance near 70 Hz, lighter cone so the band
// reaches about 4 kHz.
Chain bass12Ported()
{
    return driverResponse ({ 50.0, 58.0, 1.5, { peak (220.0, 3.5, 1.2), peak (480.0, 4.0, -1.5) }, 2400.0, 0.8,
                             { peak (1800.0, 4.5, 3.0), peak (2700.0, 5.0, 3.5), peak (3500.0, 6.0, 2.0) }, 4400.0 });
}

// The woofers of a 4x10 bass cabinet: ported near 48 Hz, four light cones that break up
// around 2-5 kHz and still radiate a little up to 6-7 kHz.
Chain bass10Woofers()
{
    return driverResponse ({ 45.0, 56.0, 1.1, { peak (140.0, 3.0, 1.0), peak (260.0, 4.0, -1.5), peak (600.0, 3.0, 1.0) },
                             5000.0, 0.75,
                             { peak (2300.0, 4.0, 2.5), peak (3700.0, 5.0, 3.0), peak (5000.0, 6.0, 3.0) }, 7500.0 });
}

// The cabinet's compression-driver horn behind its 2 kHz crossover (fourth-order
// Linkwitz-Riley high-pass), a throat resonance near 3 kHz, mouth ripples, and the driver's
// top at about 13 kHz.
Chain bassHorn()
{
    return crossoverHighPass (2000.0)
         + Chain { peak (3100.0, 2.0, 2.0), peak (6400.0, 3.0, 1.5), peak (9200.0, 4.0, -2.5),
                   lowPass (11500.0, 0.7) };
}

// Bright 12" guitar speaker in a closed 2x12: resonance near 125 Hz, upper-mid break-up peaks
// at 2.6 and 3.6 kHz, gone above about 6 kHz.
Chain guitarSpeakerBright()
{
    return driverResponse ({ 105.0, 125.0, 1.1, { peak (650.0, 2.0, -2.0) }, 4600.0, 0.9,
                             { peak (1500.0, 3.0, 1.5), peak (2600.0, 2.5, 5.0), peak (3600.0, 3.0, 4.0) }, 6400.0 });
}

// Warmer 12" guitar speaker in an open-back cabinet: a heavier cone with a low-mid body,
// break-up at 2.3 and 3.2 kHz and an earlier top.
Chain guitarSpeakerWarm()
{
    return driverResponse ({ 100.0, 120.0, 1.0, { peak (240.0, 0.8, 2.5) }, 3900.0, 0.85,
                             { peak (2300.0, 2.5, 5.5), peak (3200.0, 3.0, 4.0) }, 5600.0 });
}

// =====================================================================================
// Microphones
//
// A close directional mic rises at the low end (proximity effect) against its own low-end
// roll-off; dynamic capsules have a presence peak and fall above 10-15 kHz, condensers are
// flatter and extended, ribbons are smooth and dark at the top.
// =====================================================================================

// The LOW strips' mic: a large dynamic made for bass cabinets: full lows, scooped upper mids.
Chain dynamicBassMic()
{
    return { highPass (30.0, 0.7), peak (3500.0, 1.5, -2.0), lowPass (9000.0, 0.7) };
}

// "57": a cardioid dynamic: thin below about 100 Hz, presence rise at 4-6 kHz, dip near 9 kHz,
// rolled off above 14 kHz.
Chain dynamic57()
{
    return { highPass (125.0, 0.75), lowShelf (220.0, 0.7, 1.5),
             peak (5000.0, 1.1, 7.0), peak (9000.0, 3.0, -3.0), lowPass (14000.0, 0.7) };
}

// "421": a large-diaphragm dynamic: fuller low mids, only a broad gentle presence, smoother top.
Chain dynamic421()
{
    return { highPass (45.0, 0.7), peak (230.0, 0.6, 5.5),
             peak (3300.0, 0.8, 1.5), lowPass (9500.0, 0.6) };
}

// "at": a bright, extended condenser: flat lows, air lift from 6 kHz up.
Chain condenserAt()
{
    return { highPass (35.0, 0.7), highShelf (3500.0, 0.7, 8.0), peak (10000.0, 2.0, 3.0), lowPass (19000.0, 0.7) };
}

// "ox": a ribbon: figure-of-eight proximity warmth, smooth and dark above 4 kHz.
Chain ribbonOx()
{
    return { highPass (30.0, 0.7), lowShelf (150.0, 0.7, 3.5), peak (900.0, 1.0, -1.0),
             lowPass (4500.0, 0.55), lowPass (9000.0, 0.7) };
}

// A small condenser for the horn: flat, slight presence.
Chain smallCondenser()
{
    return { highPass (40.0, 0.7), peak (7000.0, 1.5, 1.5), lowPass (20000.0, 0.7) };
}

// The cabinet behind a drive stage: second-order high-pass near 90 Hz to keep the distortion
// from muddying the lows, second-order low-pass near 4.5 kHz to take the fizz off.
Chain drivePathTightening()
{
    return { highPass (90.0, 0.7071068), lowPass (4500.0, 0.7071068) };
}

// =====================================================================================
// Amp captures: preamp input coupling, a passive tone stack (its treble control as a shelf
// around 1.8 kHz), the drive channel's colour (more gain lifts the upper mids and tightens the
// lows through smaller coupling caps), the power amp's output transformer, then the family's
// own cabinet with its horn padded down, seen by the mic chosen by the caller.
//  fat: 8x10-style cabinet with a big low-mid body and an early top.
//  ter: tighter 4x10-style cabinet, mid-forward around 800 Hz.
// =====================================================================================
Chain ampCapture (AmpVoice voice, int tonePercent, int drivePercent)
{
    const double trebleDb = tonePercent < 25 ? -8.0 : (tonePercent > 75 ? 6.0 : 0.0);
    const double driveColour = drivePercent >= 50 ? 6.0 : 1.0;
    const double couplingHz = drivePercent >= 50 ? 55.0 : 38.0;

    Chain amp { highPass (couplingHz, 0.7), highShelf (1800.0, 0.6, trebleDb),
                peak (1200.0, 0.9, driveColour), lowPass (16000.0, 0.7) };

    if (voice == AmpVoice::fat)
        return amp + Chain { highPass (42.0, 1.1), lowShelf (160.0, 0.7, 4.0), peak (500.0, 1.2, -2.0),
                             lowPass (3400.0, 0.7), peak (3800.0, 3.0, 2.0), highShelf (6000.0, 0.7, -4.0) };

    return amp + Chain { highPass (78.0, 0.9), peak (800.0, 0.9, 4.5), peak (250.0, 1.5, -2.0),
                         lowPass (4500.0, 0.75), peak (3000.0, 3.0, 2.0), highShelf (7000.0, 0.7, -4.0) };
}

// =====================================================================================
// Close-mic rendering
// =====================================================================================
std::vector<double> renderCloseMic (const CloseMic& setup)
{
    // 2.5 cm from the cone: 3 samples of air before the first arrival.
    constexpr int airSamples = 3;
    std::vector<double> h ((size_t) cabinetLength, 0.0);

    const auto addSource = [&] (const Chain& source, double gainDb, double extraDelayMs)
    {
        const auto offset = (size_t) airSamples + (size_t) std::lround (extraDelayMs * 0.001 * sampleRate);
        const auto part = impulseOf (source + setup.mic, cabinetLength - (int) offset);
        const double g = std::pow (10.0, gainDb / 20.0);
        for (size_t i = 0; i < part.size(); ++i)
            h[offset + i] += g * part[i];
    };

    addSource (setup.source, 0.0, 0.0);
    if (setup.leakDb > -150.0)
        addSource (setup.leakSource, setup.leakDb, setup.leakDelayMs);
    if (setup.reflectionGain != 0.0)
        addReflection (h, setup.reflectionMs, setup.reflectionGain);
    return h;
}

// =====================================================================================
// Rooms
//
// Direct sound and early reflections come from the image-source model of a rectangular room
// (images up to third order, each reflection scaling the pressure by sqrt(1 - absorption),
// spreading as 1/r, and losing some treble per bounce). After the mixing time the field is
// diffuse: Gaussian noise split into octave bands, each decaying exponentially with its own
// RT60 (air and soft furnishings absorb treble faster), its density building up over the
// mixing time. The reverberant energy is set from the critical distance
// r_c = 0.057 sqrt(V / RT60): energy ratio reverberant/direct = (d / r_c)^2.
// =====================================================================================
namespace
{
constexpr double speedOfSound = 343.0;
constexpr std::array<double, 8> bandEdgesHz { 88.0, 177.0, 354.0, 707.0, 1414.0, 2828.0, 5657.0, 11314.0 };
constexpr double bandCentresHz[9] { 62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 };

double distance (const double* a, const double* b)
{
    return std::sqrt ((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

void addTap (std::vector<double>& h, double seconds, double gain)
{
    const double pos = seconds * sampleRate;
    const auto i = (size_t) pos;
    const double frac = pos - (double) i;
    if (i + 1 >= h.size())
        return;
    h[i] += gain * (1.0 - frac);
    h[i + 1] += gain * frac;
}

double energy (const std::vector<double>& h)
{
    double e = 0.0;
    for (double x : h)
        e += x * x;
    return e;
}

// Image sources of a rectangular room up to `maxOrder` reflections, each order into its own
// buffer so the per-bounce treble loss can be applied as a filter.
std::vector<std::vector<double>> imageSources (const RoomDesign& room, int maxOrder, double untilSeconds)
{
    std::vector<std::vector<double>> byOrder ((size_t) maxOrder + 1, std::vector<double> ((size_t) roomLength, 0.0));
    const double direct = distance (room.source, room.micAt);
    const double beta = std::sqrt (1.0 - room.wallAbsorption);

    for (int mx = -maxOrder; mx <= maxOrder; ++mx)
        for (int qx = 0; qx <= 1; ++qx)
            for (int my = -maxOrder; my <= maxOrder; ++my)
                for (int qy = 0; qy <= 1; ++qy)
                    for (int mz = -maxOrder; mz <= maxOrder; ++mz)
                        for (int qz = 0; qz <= 1; ++qz)
                        {
                            const int m[3] { mx, my, mz };
                            const int q[3] { qx, qy, qz };
                            double image[3];
                            int order = 0;
                            for (int a = 0; a < 3; ++a)
                            {
                                image[a] = (1 - 2 * q[a]) * room.source[a] + 2.0 * m[a] * room.size[a];
                                order += std::abs (m[a] - q[a]) + std::abs (m[a]);
                            }
                            if (order > maxOrder)
                                continue;
                            const double r = distance (image, room.micAt);
                            const double t = r / speedOfSound;
                            if (t > untilSeconds)
                                continue;
                            addTap (byOrder[(size_t) order], t, std::pow (beta, order) * direct / r);
                        }

    for (int order = 1; order <= maxOrder; ++order)
        for (int k = 0; k < order; ++k)
            filterInPlace ({ lowPass (9000.0, 0.6) }, byOrder[(size_t) order]);

    return byOrder;
}

std::vector<double> diffuseField (const RoomDesign& room, double startSeconds, double buildUpSeconds)
{
    Noise noise (room.seed);
    std::vector<double> rest ((size_t) roomLength);
    for (auto& x : rest)
        x = noise.gaussian();

    std::vector<double> field ((size_t) roomLength, 0.0);
    for (size_t band = 0; band < 9; ++band)
    {
        // Subtractive band split: the bands always sum back to the original noise.
        std::vector<double> part = rest;
        if (band < bandEdgesHz.size())
        {
            filterInPlace (lowPass4 (bandEdgesHz[band]), part);
            for (size_t i = 0; i < rest.size(); ++i)
                rest[i] -= part[i];
        }

        const double octavesAbove1k = std::max (0.0, std::log2 (bandCentresHz[band] / 1000.0));
        const double tilt = std::pow (10.0, room.diffuseTiltDb * octavesAbove1k / 20.0);
        const double decayPerSecond = 6.907755 / room.rt60[band]; // ln(1000): 60 dB

        for (size_t i = 0; i < part.size(); ++i)
        {
            const double t = (double) i / sampleRate - startSeconds;
            if (t <= 0.0)
                continue;
            const double buildUp = 1.0 - std::exp (-t / buildUpSeconds);
            field[i] += tilt * buildUp * std::exp (-decayPerSecond * t) * part[i];
        }
    }
    return field;
}
} // namespace

std::vector<double> renderRoom (const RoomDesign& room)
{
    const double direct = distance (room.source, room.micAt);
    const double directSeconds = direct / speedOfSound;
    const double volume = room.size[0] * room.size[1] * room.size[2];
    const double mixingSeconds = 0.002 * std::sqrt (volume);

    auto early = imageSources (room, 3, directSeconds + mixingSeconds);
    std::vector<double> h = early[0];
    double earlyEnergy = 0.0;
    for (size_t order = 1; order < early.size(); ++order)
    {
        earlyEnergy += energy (early[order]);
        for (size_t i = 0; i < h.size(); ++i)
            h[i] += early[order][i];
    }

    const double criticalDistance = 0.057 * std::sqrt (volume / room.rt60[4]);
    const double reverberantEnergy = energy (early[0]) * (direct / criticalDistance) * (direct / criticalDistance);
    const double diffuseEnergy = std::max (reverberantEnergy - earlyEnergy, 0.25 * reverberantEnergy);

    auto diffuse = diffuseField (room, directSeconds, mixingSeconds / 3.0);
    const double scale = std::sqrt (diffuseEnergy / energy (diffuse));
    for (size_t i = 0; i < h.size(); ++i)
        h[i] += scale * diffuse[i];

    filterInPlace (room.mic, h);
    return h;
}

// A live tracking room, 5.5 x 4.2 x 2.8 m, the mic about 1 m in front of the cabinet
// (3 ms pre-delay), RT60 about 0.35 s in the mids.
RoomDesign nearRoom()
{
    return { { 5.5, 4.2, 2.8 }, { 1.2, 1.5, 0.45 }, { 2.15, 1.78, 0.78 }, 0.28,
             { 0.46, 0.42, 0.38, 0.36, 0.35, 0.32, 0.27, 0.21, 0.14 }, -2.5,
             { highPass (35.0, 0.7), peak (5000.0, 1.0, 1.0), lowPass (18000.0, 0.7) }, 11 };
}

// A larger hall-like room, 9 x 7 x 3.6 m, the mic about 5.2 m away (15 ms pre-delay),
// RT60 about 0.5 s in the mids, with treble decaying markedly faster: darker.
RoomDesign farRoom()
{
    return { { 9.0, 7.0, 3.6 }, { 1.5, 2.0, 0.45 }, { 6.4, 3.42, 1.55 }, 0.22,
             { 0.6, 0.56, 0.5, 0.48, 0.46, 0.38, 0.28, 0.19, 0.12 }, -4.0,
             { highPass (30.0, 0.7), lowPass (12000.0, 0.6) }, 23 };
}

// =====================================================================================
// Finishing
// =====================================================================================
std::vector<float> finish (std::vector<double> h, double peakLevel)
{
    const size_t n = h.size();
    const size_t fadeLength = (n + 19) / 20;
    const size_t body = n - fadeLength;

    for (size_t i = body; i < n; ++i)
    {
        const double x = (double) (i - body + 1) / (double) fadeLength; // reaches 1 at the last sample
        h[i] *= 0.5 * (1.0 + std::cos (pi * x));
    }

    // Remove what DC is left with a smooth (sin^2) pedestal over the body, so no step appears.
    double sum = 0.0, windowSum = 0.0;
    for (double x : h)
        sum += x;
    std::vector<double> window (body);
    for (size_t i = 0; i < body; ++i)
    {
        const double s = std::sin (pi * (double) i / (double) body);
        window[i] = s * s;
        windowSum += window[i];
    }
    for (size_t i = 0; i < body; ++i)
        h[i] -= sum * window[i] / windowSum;

    double peak = 0.0;
    for (double x : h)
        peak = std::max (peak, std::abs (x));
    const double gain = peak > 0.0 ? peakLevel / peak : 0.0;

    std::vector<float> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = (float) (h[i] * gain);
    return out;
}
} // namespace irgen
