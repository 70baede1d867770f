// processBlock never allocates: the global allocation functions of this test binary count the
// allocations made by a thread while it is inside a counted region.

#include "EngineRig.h"

#include <cstdlib>
#include <new>

using enginetest::EngineRig;

namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

void* allocate (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        ++allocationCount;

    const auto align = juce::jmax ((std::size_t) alignment, sizeof (void*));
    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;

    throw std::bad_alloc();
}

struct CountedRegion
{
    CountedRegion() { allocationCount = 0; countingAllocations = true; }
    ~CountedRegion() { countingAllocations = false; }
    long count() const { return allocationCount; }
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

TEST (EngineAllocation, ProcessBlockNeverAllocatesWhileEveryParameterSweeps)
{
    constexpr int n = 256;
    EngineRig rig (48000.0, n);
    rig.enableDirectOuts ({ 1, 5, 10 });
    for (int k = 1; k <= 4; ++k)
        rig.set ("usr" + juce::String (k) + "_active", 1);
    rig.set ("usr2_cab", 7);
    rig.set ("usr3_cab", 9);
    rig.set ("usr4_cab", 5);
    rig.prepare();
    rig.processFor (0.3);

    {
        CountedRegion region;
        rig.process (n);
        EXPECT_EQ (region.count(), 0) << "a settled block";
    }

    // Each parameter goes to its ends and back to its default; every setting is processed.
    long total = 0;
    for (auto* param : rig.proc().getParameters())
    {
        const float original = param->getValue();
        for (float value : { 0.0f, 1.0f, 0.37f, original })
        {
            param->setValueNotifyingHost (value);
            CountedRegion region;
            rig.process (n);
            total += region.count();
            EXPECT_EQ (region.count(), 0) << param->getName (64) << " at " << value;
        }
    }
    EXPECT_EQ (total, 0);
}
