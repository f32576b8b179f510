#include "views/niceaxis.h"

#include <algorithm>
#include <array>
#include <cmath>

NiceAxis NiceAxis::fit(double low, double high, int maxTicks)
{
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0;
        high = 1;
    }
    if (high < low)
        std::swap(low, high);
    if (high == low)
        high = low + (low == 0 ? 1 : std::abs(low) * 0.1);
    maxTicks = std::max(2, maxTicks);

    const double rough = (high - low) / double(maxTicks - 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    constexpr std::array<double, 5> kSteps{{1, 2, 2.5, 5, 10}};
    NiceAxis axis;
    for (double m : kSteps) {
        const double step = m * power;
        const double from = std::floor(low / step) * step;
        const double to = std::ceil(high / step) * step;
        const int ticks = int(std::lround((to - from) / step)) + 1;
        if (ticks <= maxTicks || m == 10) {
            axis.min = from;
            axis.max = to;
            axis.tickCount = std::max(2, ticks);
            // 2.5 × 10^k needs one more decimal than the power alone.
            const int digits = -int(std::floor(std::log10(step) + 1e-9));
            axis.decimals = std::max(0, digits + (m == 2.5 && digits >= 0 ? 1 : 0));
            axis.decimals = std::min(axis.decimals, 6);
            break;
        }
    }
    return axis;
}
