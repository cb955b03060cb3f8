// What the test packages did, in order ("tpkg_good:Initialize"), shared between the packages and the
// tests through this one library, which both link.
#pragma once

#include <string>
#include <vector>

std::vector<std::string>& ProbeLog();
