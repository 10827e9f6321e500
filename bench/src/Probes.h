// Figures measured in a process of their own: see Probes.cpp.
#pragma once

#include "Scenes.h"

#include <chrono>
#include <string>
#include <vector>

namespace bench {

// Runs the probe in this process (the child): 0 on success. since: when the parent started
// the process, in the steady clock's seconds.
int RunProbe(const std::string& probe, const std::vector<Shape>& shapes, double since);

struct ProbeResult
{
    bool ok = false;
    double seconds = 0; // from spawning the process to its end
    std::string report; // what the child printed: its figure and its peak resident bytes
};

// Starts this program again as the probe and waits for it.
ProbeResult SpawnProbe(const char* self, const std::string& probe, const std::string& shapes);

} // namespace bench
