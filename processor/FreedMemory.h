#pragma once

/** Hands memory that was freed back to the system where the C library keeps it.
    glibc holds freed loop buffers in the arenas of the threads that made them (one
    per loader thread) and in heaps whose free pages it never gives back on its own,
    so the resident size would grow with every kit change. Elsewhere it does nothing.
    Message thread, after large frees; takes a few milliseconds; never the audio thread.
*/
void returnFreedMemory();
