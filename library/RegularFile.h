#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <system_error>

namespace tvl
{
/** True when the file is a regular file, links followed. A FIFO, a device or a
    folder is not: opening or reading one may never return. Any thread.
*/
inline bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;

    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toStdString()), error);
}
} // namespace tvl
