#pragma once

#include <chrono>
#include <complex>
#include <cstddef>
#include <memory>
#include <string>

// Real FFTs on FFTW, in single or double precision, planned once per process, precision, size
// and way of planning, and shared by every caller.
//
// FFTW allocates inside a transform whenever its plan uses a buffered solver; in-place plans
// and inverse plans that must preserve their input tend to get one. So every plan here is out
// of place, made on arrays from FFTW's own allocator, and refused when its printed form names a
// buffered solver. Transforms run on the caller's arrays (the new-array execute), which must
// come from `fft::Buffer` so that their alignment matches the planning arrays. Executing is
// thread-safe and allocation-free; planning takes a process-wide lock.
//
// Measured plans come from the wisdom kept in the user's cache folder (FftWisdom.h) when it has
// them; what has to be measured is measured by one process at a time and saved there, so every
// later process on the machine makes the same plans at once and renders the same bits. A process
// waits for another one's measuring only so long (WaitingBudget); then it measures on its own and
// leaves the file to the other one. FFTW keeps one store of plans per process, so the next save
// this process makes under the lock holds those plans too.
namespace fft
{
using Complex = std::complex<float>;

enum class Planning
{
    measured,  // the fastest transform FFTW finds by timing candidates; kept as wisdom
    estimated, // FFTW's guess from the size alone: takes milliseconds, never reads or writes wisdom
    patient    // timing many more candidates (seconds a size), kept as wisdom; for comparisons
};

// An array from FFTW's allocator (SIMD-aligned), zero-filled.
template <typename T>
class Buffer
{
public:
    Buffer() = default;
    explicit Buffer (size_t count);

    T* data() noexcept { return items.get(); }
    const T* data() const noexcept { return items.get(); }
    T& operator[] (size_t i) noexcept { return items[i]; }
    const T& operator[] (size_t i) const noexcept { return items[i]; }
    size_t size() const noexcept { return count; }
    void clear() noexcept;

private:
    struct Free
    {
        void operator() (T* p) const noexcept;
    };
    std::unique_ptr<T[], Free> items;
    size_t count = 0;
};

// The forward and inverse transforms of one size. Unscaled: inverse (forward (x)) = size * x.
template <typename Sample>
class RealFftOf
{
public:
    using Bin = std::complex<Sample>;

    // The shared transforms of `size` (a power of two, at least 4), planned on first use. Blocks
    // while FFTW plans (measuring may take a good part of a second, or wait for another process
    // to measure, within this thread's WaitingBudget), so call it off the audio thread. Null when
    // FFTW offers no plan for the size that transforms without allocating.
    static const RealFftOf* forSize (int size, Planning planning = Planning::measured);

    int size() const noexcept { return length; }

    // time: size samples; spectrum: size / 2 + 1 bins. The time array is left as it was.
    void forward (const Sample* time, Bin* spectrum) const noexcept;
    // Overwrites the spectrum (the inverse transform works in it).
    void inverse (Bin* spectrum, Sample* time) const noexcept;

    struct Plans;
    RealFftOf (int size, Plans* shared) noexcept : length (size), plans (shared) {}

private:
    int length;
    Plans* plans;
};

using RealFft = RealFftOf<float>;

// How long the planning on this thread may wait, in all, for other processes that measure, while
// this lives: only the waiting counts, not this process's own measuring. A preparation opens one,
// so that a lock held by a process that hangs delays it once by at most `patience`, however many
// sizes it plans; once it is spent, the lock is only tried, and while another holds it what is
// missing is measured at once and not saved. Planning outside any waits up to defaultPatience per
// size. A lock waited for in vain is then only tried for a while (wisdom::stuckLockRest), so the
// preparations after it, at other rates or in other instances, do not wait for it again.
class WaitingBudget
{
public:
    static constexpr std::chrono::milliseconds defaultPatience { 5000 };

    explicit WaitingBudget (std::chrono::milliseconds patience = defaultPatience);
    ~WaitingBudget();

    // What is left of this thread's innermost budget, or defaultPatience outside any.
    static std::chrono::milliseconds patienceLeft();
    // Charges a wait on this thread to every budget open on it.
    static void spend (std::chrono::steady_clock::duration waited);

    WaitingBudget (const WaitingBudget&) = delete;
    WaitingBudget& operator= (const WaitingBudget&) = delete;

private:
    std::chrono::steady_clock::duration left;
    WaitingBudget* outer;
};

// This precision's timed plans as kept in a folder, in the file form of FftWisdom.h. Planning
// keeps them in the user's cache folder.
template <typename Sample>
struct SavedPlansOf
{
    static std::string path (const std::string& folder);
    static std::string header();
    // Adds the file's plans to what this process's planner knows; false when it holds none that
    // FFTW accepts (missing, foreign or damaged).
    static bool load (const std::string& folder);
    // Replaces the file with all the planner knows; false when it could not be written.
    static bool save (const std::string& folder);
};
} // namespace fft
