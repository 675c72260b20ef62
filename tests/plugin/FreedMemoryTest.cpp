#include "processor/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#include <malloc.h>

TEST (FreedMemory, LoopSizedBlocksGetTheirOwnMappingEvenAfterALargerOneWasFreed)
{
    keepLargeBlocksMapped();

    // Freeing a mapped block would otherwise raise glibc's threshold past its size, and
    // the next loop buffer would land in a heap that never shrinks.
    void* larger = std::malloc (4 << 20);
    ASSERT_NE (larger, nullptr);
    std::free (larger);

    const auto before = mallinfo2().hblks;
    void* buffer = std::malloc (1 << 20);
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (mallinfo2().hblks, before + 1);
    std::free (buffer);
    EXPECT_EQ (mallinfo2().hblks, before);

    returnFreedMemory(); // harmless at any time
}
#endif
