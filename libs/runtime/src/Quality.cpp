#include "ZNTAPILib/Quality.h"

double GetFactorFromQuality(int quality) noexcept
{
    switch (quality) {
    case 0:
        return 0.5;
    case 1:
        return 0.25;
    default:
        return 0.1;
    }
}
