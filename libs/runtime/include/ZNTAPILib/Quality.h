// Curve quality and flattening tolerance.
#pragma once

// The flattening factor of a curve quality: 0 gives 0.5, 1 gives 0.25, any other 0.1.
double GetFactorFromQuality(int quality) noexcept;
