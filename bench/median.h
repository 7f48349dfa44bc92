#pragma once

#include <algorithm>
#include <vector>

// The figure every benchmark reports: robust against the odd slow run on a shared machine.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
