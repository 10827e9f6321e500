#include "EngineFixture.h"

// The engine is process-wide: one start for the whole program.
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
