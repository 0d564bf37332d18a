#pragma once
// A counting global operator new for the benchmarks: every heap allocation
// through new (the standard containers, std::function, coroutine frames,
// shared pointers) adds one; under a sanitizer, whose allocator is counted,
// so does every malloc. Optionally records the call stacks of the
// allocations made while recording is on, to name their sources.
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

/// Allocations through operator new since the program started.
std::uint64_t AllocationCount();

/// Starts (or resumes) keeping the call stack of each allocation, up to a
/// fixed number of them; recording allocates nothing itself.
void StartRecordingSites();
void StopRecordingSites();
void ClearRecordedSites();
/// Stacks recorded so far; DropRecordedSitesFrom(n) forgets those after the first n.
std::size_t RecordedSiteCount();
void DropRecordedSitesFrom(std::size_t n);

/// The recorded stacks grouped by their innermost frames of our own code,
/// most frequent first: "count  function <- caller <- ...".
std::vector<std::string> RecordedSites(std::size_t maxSites);

}  // namespace bench
