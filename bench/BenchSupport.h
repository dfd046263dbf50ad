#pragma once

#include <algorithm>
#include <vector>

// The middle one of the runs' figures.
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
