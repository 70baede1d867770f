/*
 * Real FFTs of power-of-two sizes in float and double through FFTW, plus zeroed buffers that FFTW
 * allocates. forSize checks the size, then, under the one planner lock, finds or builds a static
 * entry that pairs a forward and an inverse plan with the RealFftOf pointing at them. Entries are
 * never erased, so a returned pointer stays valid for the rest of the program. Plans are made on
 * scratch arrays and kept only if FFTW's printed plan names no buffered solver. forward and
 * inverse run the cached plans on the caller's arrays with FFTW's new-array execute calls, without
 * the lock.
 */
#include "engine/FftPlans.h"

#include <fftw3.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace fft
{
// fftwf_malloc gives FFTW's SIMD alignment. If it fails, data() is null and count is 0. count
// reads items, so items must be declared before count.
template <typename T>
Buffer<T>::Buffer (size_t n)
    : items (static_cast<T*> (fftwf_malloc (n * sizeof (T)))), count (items != nullptr ? n : 0)
{
    clear();
}

template <typename T>
void Buffer<T>::clear() noexcept
{
    if (count > 0)
        std::memset (static_cast<void*> (items.get()), 0, count * sizeof (T));
}

template <typename T>
void Buffer<T>::Free::operator() (T* p) const noexcept
{
    fftwf_free (p);
}

// The member definitions exist only in this file, so each element type in use needs an explicit
// instantiation here.
template class Buffer<float>;
template class Buffer<double>;
template class Buffer<std::complex<float>>;
template class Buffer<std::complex<double>>;

namespace
{
// FFTW's interface in each precision.
template <typename Sample>
struct Fftw;

template <>
struct Fftw<float>
{
    using Plan = fftwf_plan;
    using Bin = fftwf_complex;
    static Plan forward (int n, float* in, Bin* out, unsigned flags) { return fftwf_plan_dft_r2c_1d (n, in, out, flags); }
    static Plan inverse (int n, Bin* in, float* out, unsigned flags) { return fftwf_plan_dft_c2r_1d (n, in, out, flags); }
    static char* print (Plan p) { return fftwf_sprint_plan (p); }
    static void destroy (Plan p) { fftwf_destroy_plan (p); }
    static void forward (Plan p, float* in, Bin* out) { fftwf_execute_dft_r2c (p, in, out); }
    static void inverse (Plan p, Bin* in, float* out) { fftwf_execute_dft_c2r (p, in, out); }
};

template <>
struct Fftw<double>
{
    using Plan = fftw_plan;
    using Bin = fftw_complex;
    static Plan forward (int n, double* in, Bin* out, unsigned flags) { return fftw_plan_dft_r2c_1d (n, in, out, flags); }
    static Plan inverse (int n, Bin* in, double* out, unsigned flags) { return fftw_plan_dft_c2r_1d (n, in, out, flags); }
    static char* print (Plan p) { return fftw_sprint_plan (p); }
    static void destroy (Plan p) { fftw_destroy_plan (p); }
    static void forward (Plan p, double* in, Bin* out) { fftw_execute_dft_r2c (p, in, out); }
    static void inverse (Plan p, Bin* in, double* out) { fftw_execute_dft_c2r (p, in, out); }
};

// FFTW's planner is not thread-safe: every plan is made and destroyed under this lock.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

template <typename Sample>
struct RealFftOf<Sample>::Plans
{
    using F = Fftw<Sample>;
    typename F::Plan forward = nullptr, inverse = nullptr;

    // Runs when forSize drops a failed entry (under the planner lock) or at static destruction. It
    // also frees the one plan of a half-made pair.
    ~Plans()
    {
        for (auto plan : { forward, inverse })
            if (plan != nullptr)
                F::destroy (plan);
    }

    bool namesBufferedSolver (typename F::Plan plan)
    {
        char* text = F::print (plan);
        // A null description counts as buffered, so a plan FFTW cannot describe is rejected.
        const bool buffered = text == nullptr || std::strstr (text, "buffered") != nullptr;
        std::free (text);
        return buffered;
    }

    // The first plan that needs no buffer inside execute, trying measurement first.
    template <typename MakePlan>
    typename F::Plan unbufferedPlan (MakePlan&& make)
    {
        // Tries measurement with FFTW's free choice first, then measurement with buffering barred,
        // then an estimate with buffering barred. Each rejected plan is destroyed before the next
        // try.
        for (unsigned flags : { FFTW_MEASURE, FFTW_MEASURE | FFTW_NO_BUFFERING, FFTW_ESTIMATE | FFTW_NO_BUFFERING })
        {
            auto plan = make (flags);
            if (plan == nullptr)
                continue;
            if (! namesBufferedSolver (plan))
                return plan;
            F::destroy (plan);
        }
        return nullptr;
    }

    bool make (int size)
    {
        // Scratch arrays of the plan's size: FFTW_MEASURE overwrites the arrays it plans on, so no
        // caller data is touched. For size 8 the spectrum holds 8 / 2 + 1 = 5 bins.
        Buffer<Sample> time ((size_t) size), out ((size_t) size);
        Buffer<Bin> spectrum ((size_t) size / 2 + 1);
        if (time.data() == nullptr || out.data() == nullptr || spectrum.data() == nullptr)
            return false;

        auto* bins = reinterpret_cast<typename F::Bin*> (spectrum.data());
        forward = unbufferedPlan ([&] (unsigned flags) { return F::forward (size, time.data(), bins, flags); });
        inverse = unbufferedPlan ([&] (unsigned flags) { return F::inverse (size, bins, out.data(), flags); });
        return forward != nullptr && inverse != nullptr;
    }
};

template <typename Sample>
const RealFftOf<Sample>* RealFftOf<Sample>::forSize (int size)
{
    // size & (size - 1) clears the lowest set bit: 16 & 15 = 0 passes, while 12 & 11 = 8 fails.
    // Sizes below 4 are refused as well.
    if (size < 4 || (size & (size - 1)) != 0)
        return nullptr;

    struct Entry
    {
        Plans plans;
        RealFftOf fft;
        explicit Entry (int n) : fft (n, &plans) {}
    };
    // Sizes planned so far; a size FFTW cannot serve keeps a null entry so it is not planned again.
    static std::map<int, std::unique_ptr<Entry>> entries;

    const std::lock_guard<std::mutex> lock (plannerLock());
    auto found = entries.find (size);
    if (found == entries.end())
    {
        // The entry sits behind a unique_ptr, so the pointer fft holds to plans keeps its address
        // as the map grows.
        auto entry = std::make_unique<Entry> (size);
        if (! entry->plans.make (size))
            entry.reset();
        found = entries.emplace (size, std::move (entry)).first;
    }
    return found->second != nullptr ? &found->second->fft : nullptr;
}

template <typename Sample>
void RealFftOf<Sample>::forward (const Sample* time, Bin* spectrum) const noexcept
{
    // The plan is out of place and never writes its input.
    Fftw<Sample>::forward (plans->forward, const_cast<Sample*> (time), reinterpret_cast<typename Fftw<Sample>::Bin*> (spectrum));
}

template <typename Sample>
void RealFftOf<Sample>::inverse (Bin* spectrum, Sample* time) const noexcept
{
    // FFTW's complex-to-real transform may overwrite its input, so spectrum is not const. The
    // result is unnormalised: after a forward pass it comes back as size times the original
    // signal.
    Fftw<Sample>::inverse (plans->inverse, reinterpret_cast<typename Fftw<Sample>::Bin*> (spectrum), time);
}

template class RealFftOf<float>;
template class RealFftOf<double>;
} // namespace fft
