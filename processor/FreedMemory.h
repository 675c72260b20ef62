#pragma once

/** Makes the C library give every block of 256 KiB or more its own mapping, returned
    to the system as soon as it is freed. glibc otherwise raises that threshold past
    the size of a loop buffer the first time one is freed, and later buffers land in
    heaps that never shrink. Elsewhere it does nothing. Any thread but the audio
    thread; the setting is the process's, so calling it again changes nothing.
*/
void keepLargeBlocksMapped();

/** Hands memory that was freed back to the system where the C library keeps it.
    glibc holds freed loop buffers in the arenas of the threads that made them (one
    per loader thread) and in heaps whose free pages it never gives back on its own,
    so the resident size would grow with every kit change. Elsewhere it does nothing.
    Message thread, after large frees; takes a few milliseconds; never the audio thread.
*/
void returnFreedMemory();
