#pragma once

#include <cstdint>

// Counts heap allocations made by the current thread while a Scope is alive. The test binary
// replaces the C allocation functions (which operator new and JUCE's HeapBlock both use), or in a
// sanitizer build hooks into the sanitizer's allocator, so every heap allocation on this thread
// is seen, a loaded module's included; other threads are ignored.
//
//   AllocationCounter::Scope scope;
//   runAudioCode();
//   EXPECT_EQ (scope.allocations(), 0);
namespace AllocationCounter
{
class Scope
{
public:
    Scope() noexcept;
    ~Scope();
    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

    int64_t allocations() const noexcept;   // malloc, calloc, realloc, aligned allocations, new
    int64_t deallocations() const noexcept; // free, delete

private:
    int64_t allocationsAtStart, deallocationsAtStart;
};
} // namespace AllocationCounter
