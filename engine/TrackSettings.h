#pragma once

#include <cstdint>

namespace tvl
{
// Stored as plain ints per track and in the saved state, so values are fixed.
enum class TrackMode : int32_t
{
    Steps = 0,
    Loop = 1
};
enum class StretchMode : int32_t
{
    Stretch = 0,
    Varispeed = 1
};
enum class SynthType : int32_t
{
    ElectricPiano = 0,
    Pluck = 1,
    Pad = 2,
    Bass = 3
};
enum class SlicingMode : int32_t
{
    Transient = 0,
    Eighths = 1,
    Sixteenths = 2,
    ThirtySeconds = 3
};
} // namespace tvl
