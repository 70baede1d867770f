#include "engine/FftPlans.h"

#include <fftw3.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace fft
{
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

template class Buffer<float>;
template class Buffer<Complex>;

struct RealFft::Plans
{
    fftwf_plan forward = nullptr, inverse = nullptr;

    ~Plans()
    {
        if (forward != nullptr)
            fftwf_destroy_plan (forward);
        if (inverse != nullptr)
            fftwf_destroy_plan (inverse);
    }
};

namespace
{
// FFTW's planner is not thread-safe: every plan is made and destroyed under this lock.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

struct Entry
{
    RealFft::Plans plans;
    RealFft fft;
    explicit Entry (int size) : fft (size, &plans) {}
};

// Sizes planned so far; a size FFTW cannot serve keeps a null entry so it is not planned again.
std::map<int, std::unique_ptr<Entry>>& registry()
{
    static std::map<int, std::unique_ptr<Entry>> entries;
    return entries;
}

bool namesBufferedSolver (fftwf_plan plan)
{
    char* text = fftwf_sprint_plan (plan);
    const bool buffered = text == nullptr || std::strstr (text, "buffered") != nullptr;
    std::free (text);
    return buffered;
}

// The first plan that needs no buffer inside execute, trying measurement first.
template <typename MakePlan>
fftwf_plan unbufferedPlan (MakePlan&& make)
{
    for (unsigned flags : { FFTW_MEASURE, FFTW_MEASURE | FFTW_NO_BUFFERING, FFTW_ESTIMATE | FFTW_NO_BUFFERING })
    {
        fftwf_plan plan = make (flags);
        if (plan == nullptr)
            continue;
        if (! namesBufferedSolver (plan))
            return plan;
        fftwf_destroy_plan (plan);
    }
    return nullptr;
}

std::unique_ptr<Entry> plan (int size)
{
    Buffer<float> time ((size_t) size), out ((size_t) size);
    Buffer<Complex> spectrum ((size_t) size / 2 + 1);
    if (time.data() == nullptr || out.data() == nullptr || spectrum.data() == nullptr)
        return nullptr;

    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.data());
    auto entry = std::make_unique<Entry> (size);
    entry->plans.forward = unbufferedPlan ([&] (unsigned flags) { return fftwf_plan_dft_r2c_1d (size, time.data(), bins, flags); });
    entry->plans.inverse = unbufferedPlan ([&] (unsigned flags) { return fftwf_plan_dft_c2r_1d (size, bins, out.data(), flags); });

    if (entry->plans.forward == nullptr || entry->plans.inverse == nullptr)
        return nullptr;
    return entry;
}
} // namespace

const RealFft* RealFft::forSize (int size)
{
    if (size < 4 || (size & (size - 1)) != 0)
        return nullptr;

    const std::lock_guard<std::mutex> lock (plannerLock());
    auto& entries = registry();
    auto found = entries.find (size);
    if (found == entries.end())
        found = entries.emplace (size, plan (size)).first;
    return found->second != nullptr ? &found->second->fft : nullptr;
}

void RealFft::forward (const float* time, Complex* spectrum) const noexcept
{
    // The plan is out of place and never writes its input.
    fftwf_execute_dft_r2c (plans->forward, const_cast<float*> (time), reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealFft::inverse (Complex* spectrum, float* time) const noexcept
{
    fftwf_execute_dft_c2r (plans->inverse, reinterpret_cast<fftwf_complex*> (spectrum), time);
}
} // namespace fft
