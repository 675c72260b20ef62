#pragma once

#include <algorithm>
#include <vector>

// The mean and the 99th percentile of a series of timings, for the benchmarks' reports.
struct TimingFigures
{
    double mean = 0.0, p99 = 0.0;
};

inline TimingFigures summarise (std::vector<double> times)
{
    TimingFigures f;

    if (times.empty())
        return f;

    std::sort (times.begin(), times.end());

    for (const double t : times)
        f.mean += t;

    f.mean /= (double) times.size();
    f.p99 = times[std::min (times.size() - 1, (size_t) ((double) times.size() * 0.99))];
    return f;
}
