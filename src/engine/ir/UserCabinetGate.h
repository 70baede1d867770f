#pragma once

// Keeps a user strip from being heard through a cabinet it is not set to. After a profile change
// the strip's convolution still holds the old response (or, before any load, a unit impulse)
// while the new profile's trim, up to +23 dB, already applies. So a sounding strip fades out on
// the profile it was playing, then stays silent while its convolution takes the new response and
// hears one response length of signal and 100 ms more, counted in samples processed; then it
// fades in. Profiles without a cabinet need no wait. Audio thread only; allocation-free.
class UserCabinetGate
{
public:
    static constexpr double fadeSeconds = 0.01;
    static constexpr double settleSeconds = 0.1;

    void prepare (double sampleRate) noexcept;
    // Preparation: the strip starts open when its response is already in place, else closed.
    void reset (int profile, bool installed) noexcept;
    // A strip that was skipped runs again: it comes in from silence, so nothing needs fading out.
    void wake (int profile) noexcept;

    // The profile the strip plays in this block: the one it was playing while that fades out.
    int profileToPlay (int wanted) const noexcept;
    // The strip is silent, waiting for the wanted profile's response, and has not begun counting.
    bool awaitsResponse (int wanted) const noexcept { return wanted != ready && fade <= 0.0f && heard == 0; }

    // What the strip's convolution holds for the wanted profile.
    struct Cabinet
    {
        bool needed = false;      // the profile plays through the convolution
        bool delivered = false;   // the convolution has been handed the wanted response
        int length = 0;           // of the response it plays; 0 while it plays none
    };

    // After the strip rendered n samples for `wanted`: fades or silences them.
    void process (float* samples, int n, int wanted, const Cabinet& cabinet) noexcept;

private:
    int ready = -1;          // the profile heard openly (or fading in); -1 while none
    int pending = -1;        // the profile being waited for
    int heard = 0;           // samples its response has processed since it arrived
    float fade = 1.0f;       // the strip's gain: 0 while holding
    float fadeStep = 1.0f;   // per sample
    int settleSamples = 0;

    void rampTo (float* samples, int n, float target) noexcept;
};
