/*
 * Turns a quality level into a factor and scales a factor by a transformation; levels other than 0
 * and 1, negative ones included, get 0.1.
 */
#include "ZNTAPILib/Quality.h"

#include <Kestrum/Geometry.h>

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

double CalcFlattenError(const Kestrum::Transformation2D& transformation, double factor) noexcept
{
    return transformation.TransformDistance(factor);
}
