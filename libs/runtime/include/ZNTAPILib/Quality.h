// Curve quality and flattening tolerance.
#pragma once

namespace Kestrum {
struct Transformation2D;
}

// The flattening factor of a curve quality: 0 gives 0.5, 1 gives 0.25, any other 0.1.
double GetFactorFromQuality(int quality) noexcept;

// The flattening tolerance for factor under transformation: the factor as a length
// mapped by transformation.TransformDistance.
double CalcFlattenError(const Kestrum::Transformation2D& transformation, double factor) noexcept;
