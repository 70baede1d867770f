#include "engine/convolution/FftPlans.h"
#include "engine/convolution/FftWisdom.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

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
    static char* exportWisdom() { return fftwf_export_wisdom_to_string(); }
    static bool importWisdom (const char* text) { return fftwf_import_wisdom_from_string (text) != 0; }
    static std::string version() { return fftwf_version; }
    static constexpr const char* precision = "single";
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
    static char* exportWisdom() { return fftw_export_wisdom_to_string(); }
    static bool importWisdom (const char* text) { return fftw_import_wisdom_from_string (text) != 0; }
    static std::string version() { return fftw_version; }
    static constexpr const char* precision = "double";
};

// FFTW's planner is not thread-safe: every plan is made and destroyed, and wisdom moved in or
// out, under this lock.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

thread_local WaitingBudget* innermostBudget = nullptr;

// What the planner knows goes in and out of a file under plannerLock.
template <typename Sample>
bool loadPlans (const std::string& folder)
{
    const auto text = wisdom::read (SavedPlansOf<Sample>::path (folder), SavedPlansOf<Sample>::header());
    return text.has_value() && Fftw<Sample>::importWisdom (text->c_str());
}

template <typename Sample>
bool savePlans (const std::string& folder)
{
    char* text = Fftw<Sample>::exportWisdom();
    const bool saved = text != nullptr && wisdom::write (SavedPlansOf<Sample>::path (folder), SavedPlansOf<Sample>::header(), text);
    std::free (text);
    return saved;
}
} // namespace

template <typename Sample>
struct RealFftOf<Sample>::Plans
{
    using F = Fftw<Sample>;
    typename F::Plan forward = nullptr, inverse = nullptr;
    bool measuredAnew = false; // some plan was timed rather than taken from wisdom

    ~Plans()
    {
        for (auto plan : { forward, inverse })
            if (plan != nullptr)
                F::destroy (plan);
    }

    bool namesBufferedSolver (typename F::Plan plan)
    {
        char* text = F::print (plan);
        const bool buffered = text == nullptr || std::strstr (text, "buffered") != nullptr;
        std::free (text);
        return buffered;
    }

    // The first plan that needs no buffer inside execute. Timed plans come from wisdom when it
    // has them; `wisdomOnly` gives up where one would have to be timed, so that the same wisdom
    // always leads to the same plans.
    template <typename MakePlan>
    typename F::Plan unbufferedPlan (MakePlan&& make, Planning planning, bool wisdomOnly)
    {
        const bool timed = planning != Planning::estimated;
        const unsigned rigour = ! timed ? FFTW_ESTIMATE : planning == Planning::patient ? FFTW_PATIENT : FFTW_MEASURE;
        for (unsigned flags : { rigour, rigour | FFTW_NO_BUFFERING })
        {
            auto plan = timed ? make (flags | FFTW_WISDOM_ONLY) : make (flags);
            if (plan == nullptr && timed)
            {
                if (wisdomOnly)
                    return nullptr;
                plan = make (flags);
                measuredAnew = true;
            }
            if (plan == nullptr)
                continue;
            if (! namesBufferedSolver (plan))
                return plan;
            F::destroy (plan);
        }
        return wisdomOnly ? nullptr : make (FFTW_ESTIMATE | FFTW_NO_BUFFERING);
    }

    bool make (int size, Planning planning, bool wisdomOnly)
    {
        Buffer<Sample> time ((size_t) size), out ((size_t) size);
        Buffer<Bin> spectrum ((size_t) size / 2 + 1);
        if (time.data() == nullptr || out.data() == nullptr || spectrum.data() == nullptr)
            return false;

        auto* bins = reinterpret_cast<typename F::Bin*> (spectrum.data());
        forward = unbufferedPlan ([&] (unsigned flags) { return F::forward (size, time.data(), bins, flags); }, planning, wisdomOnly);
        if (forward != nullptr)
            inverse = unbufferedPlan ([&] (unsigned flags) { return F::inverse (size, bins, out.data(), flags); }, planning, wisdomOnly);
        return forward != nullptr && inverse != nullptr;
    }
};

template <typename Sample>
const RealFftOf<Sample>* RealFftOf<Sample>::forSize (int size, Planning planning)
{
    if (size < 4 || (size & (size - 1)) != 0)
        return nullptr;

    struct Entry
    {
        Plans plans;
        RealFftOf fft;
        explicit Entry (int n) : fft (n, &plans) {}
    };
    // Transforms planned so far; one FFTW cannot serve keeps a null entry so it is not planned again.
    static std::map<std::pair<int, Planning>, std::unique_ptr<Entry>> entries;
    const auto key = std::make_pair (size, planning);
    const auto keep = [&] (std::unique_ptr<Entry> entry) -> const RealFftOf*
    {
        const auto* fft = entry != nullptr ? &entry->fft : nullptr;
        entries.emplace (key, std::move (entry));
        return fft;
    };
    const auto planned = [&]() -> const RealFftOf* { return entries.at (key) != nullptr ? &entries.at (key)->fft : nullptr; };

    const auto folder = wisdom::cacheFolder();
    static bool loaded = false; // the saved plans, once per process, before the first timed plan
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        if (entries.count (key) != 0)
            return planned();

        auto entry = std::make_unique<Entry> (size);
        if (planning == Planning::estimated)
            return keep (entry->plans.make (size, planning, false) ? std::move (entry) : nullptr);

        // Timed plans that this process or an earlier one on the machine has timed.
        if (! std::exchange (loaded, true) && ! folder.empty())
            loadPlans<Sample> (folder);
        if (entry->plans.make (size, planning, true))
            return keep (std::move (entry));
    }

    // Timed by one process at a time, after reading what others saved meanwhile; then saved.
    // While another process holds the lock past this thread's patience, timed here alone and not
    // saved now: the file is the holder's to write. Where no lock can be had at all (a lock file
    // the user may not read, a read-only folder), still read and saved, so that the cache keeps
    // serving: a save replaces the file whole, so at worst processes starting together measure
    // the same sizes and the last save stays.
    const auto waitStart = std::chrono::steady_clock::now();
    const wisdom::FolderLock measuring (folder, WaitingBudget::patienceLeft());
    WaitingBudget::spend (std::chrono::steady_clock::now() - waitStart);
    const bool shared = ! folder.empty() && ! measuring.heldElsewhere();
    const std::lock_guard<std::mutex> lock (plannerLock());
    if (entries.count (key) != 0)
        return planned();
    if (shared)
        loadPlans<Sample> (folder);
    auto entry = std::make_unique<Entry> (size);
    const bool made = entry->plans.make (size, planning, false);
    if (entry->plans.measuredAnew && shared)
        savePlans<Sample> (folder);
    return keep (made ? std::move (entry) : nullptr);
}

WaitingBudget::WaitingBudget (std::chrono::milliseconds patience) : left (patience), outer (std::exchange (innermostBudget, this))
{
}

WaitingBudget::~WaitingBudget()
{
    innermostBudget = outer;
}

std::chrono::milliseconds WaitingBudget::patienceLeft()
{
    if (innermostBudget == nullptr)
        return defaultPatience;
    return std::max (std::chrono::duration_cast<std::chrono::milliseconds> (innermostBudget->left), std::chrono::milliseconds (0));
}

void WaitingBudget::spend (std::chrono::steady_clock::duration waited)
{
    for (auto* budget = innermostBudget; budget != nullptr; budget = budget->outer)
        budget->left -= waited;
}

template <typename Sample>
std::string SavedPlansOf<Sample>::path (const std::string& folder)
{
    return folder + "/fft-wisdom-" + Fftw<Sample>::precision;
}

template <typename Sample>
std::string SavedPlansOf<Sample>::header()
{
    return wisdom::headerFor (Fftw<Sample>::version(), Fftw<Sample>::precision);
}

template <typename Sample>
bool SavedPlansOf<Sample>::load (const std::string& folder)
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    return loadPlans<Sample> (folder);
}

template <typename Sample>
bool SavedPlansOf<Sample>::save (const std::string& folder)
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    return savePlans<Sample> (folder);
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
    Fftw<Sample>::inverse (plans->inverse, reinterpret_cast<typename Fftw<Sample>::Bin*> (spectrum), time);
}

template class RealFftOf<float>;
template class RealFftOf<double>;
template struct SavedPlansOf<float>;
template struct SavedPlansOf<double>;
} // namespace fft
