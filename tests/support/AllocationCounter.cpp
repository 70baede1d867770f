/*
 * Counts heap allocations and frees on the calling thread while at least one Scope is alive.
 * Ordinary builds define malloc, calloc, realloc, free and the aligned allocators here, note each
 * call and forward it to glibc's internal entry points. Address or thread sanitizer builds
 * register the sanitizer's hooks instead. A Scope records the thread's running totals when it is
 * created and reports differences from them, so nested scopes each see their own counts.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <malloc.h>

namespace
{
// Plain thread-local integers: constant-initialised, so touching them never allocates.
thread_local int activeScopes = 0;
// Running totals for this thread that never reset; a Scope reads differences from them.
thread_local int64_t allocationCount = 0;
thread_local int64_t deallocationCount = 0;

void noteAllocation() noexcept
{
    if (activeScopes > 0)
        ++allocationCount;
}

// Freeing null is not counted.
void noteDeallocation (void* ptr) noexcept
{
    if (ptr != nullptr && activeScopes > 0)
        ++deallocationCount;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's allocator owns malloc and free and must keep them; it reports every allocation and
// free to these hooks instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                           void (*) (const volatile void*));

namespace
{
void onSanitizerMalloc (const volatile void*, size_t) { noteAllocation(); }
void onSanitizerFree (const volatile void* ptr) { noteDeallocation (const_cast<void*> (ptr)); }
// Installed during static initialisation through this variable's initialiser, before any test body
// runs.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree);
} // namespace
#else
// glibc's own entry points, so the replacements below can forward to them.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* ptr, size_t size)
{
    // Counted as one allocation whatever ptr holds.
    noteAllocation();
    return __libc_realloc (ptr, size);
}

void free (void* ptr)
{
    noteDeallocation (ptr);
    __libc_free (ptr);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    // Forwarded to memalign, which takes the same alignment and size arguments.
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    void* ptr = __libc_memalign (alignment, size);
    if (ptr == nullptr)
        return 12; // ENOMEM
    *result = ptr;
    return 0;
}
}
#endif

namespace AllocationCounter
{
// The snapshot is taken in the initialisers before activeScopes rises, so it excludes nothing this
// scope should see.
Scope::Scope() noexcept
    : allocationsAtStart (allocationCount), deallocationsAtStart (deallocationCount)
{
    ++activeScopes;
}

// Only the activity count drops and the totals remain, so an enclosing Scope keeps counting.
Scope::~Scope()
{
    --activeScopes;
}

int64_t Scope::allocations() const noexcept
{
    return allocationCount - allocationsAtStart;
}

int64_t Scope::deallocations() const noexcept
{
    return deallocationCount - deallocationsAtStart;
}
} // namespace AllocationCounter
