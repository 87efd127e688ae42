// What the start-up benchmarks share: a clock and a package with MIB of incompressible,
// stored data appended behind the runtime.
#pragma once

#include <cstddef>
#include <string>

namespace tw::test {

// Seconds on the performance counter.
double now();

// Builds folder + "setup.exe": the runtime with a setup archive of a tiny script, the English
// table and mib stored 1 MiB entries of noise.
std::string buildBenchPackage(const std::string& folder, size_t mib);

}  // namespace tw::test
