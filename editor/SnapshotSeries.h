#pragma once

#include <array>

/** One picture of the screenshot series: its file name and its size in pixels. */
struct SnapshotPicture
{
    const char* fileName;
    int width, height;
};

/** The series in the order it is written; the first only while the terms still ask. */
namespace snapshots
{
inline constexpr SnapshotPicture terms { "01-termos.png", 1280, 800 };
inline constexpr SnapshotPicture mainView { "02-principal-1280x800.png", 1280, 800 };
inline constexpr SnapshotPicture mainViewTwice { "03-principal-1280x800@2x.png", 2560, 1600 };
inline constexpr SnapshotPicture narrowView { "04-principal-1000x640.png", 1000, 640 };
inline constexpr SnapshotPicture wideView { "05-principal-1680x1050.png", 1680, 1050 };
inline constexpr SnapshotPicture variation { "06-variacao-faixa1.png", 1280, 800 };
inline constexpr SnapshotPicture about { "07-sobre.png", 1280, 800 };

inline constexpr std::array<SnapshotPicture, 7> series { terms,    mainView,  mainViewTwice, narrowView,
                                                         wideView, variation, about };
} // namespace snapshots
