#pragma once

#include <atomic>
#include <cstdint>

// Counts heap allocations made by the arming thread while armed. The global
// operator new/delete and malloc family are replaced in AllocCounter.cpp.
namespace testsupport
{
void armAllocCounter();
void disarmAllocCounter();
int64_t allocationCount();

struct ScopedAllocCounter
{
    ScopedAllocCounter() { armAllocCounter(); }
    ~ScopedAllocCounter() { disarmAllocCounter(); }
    int64_t count() const { return allocationCount(); }
};
} // namespace testsupport
