#include "processor/FreedMemory.h"

// Any C library header says which library this is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keepLargeBlocksMapped()
{
#if defined(__GLIBC__)
    constexpr int threshold = 256 * 1024; // below any loop buffer, above what the interface allocates often
    mallopt (M_MMAP_THRESHOLD, threshold);
#endif
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim (0);
#endif
}
