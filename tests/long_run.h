#pragma once
// Shared pieces of the long-running tests (soak, monkey, store faults): run
// lengths from the environment, a temporary data folder, memory figures.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/recycle.h"  // BALLPIT_ASAN
#include "tests/temp_dir.h"

#if defined(BALLPIT_ASAN)
// From the sanitizer runtime (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace long_run {

/// A positive number from the environment variable `name`, else `fallback`
/// (the shortened run CI makes).
inline int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

using testing_harness::TempDir;

/// Bytes of heap in use (under AddressSanitizer: its own count, which leaves
/// out its quarantine of freed blocks).
inline std::size_t HeapInUse() {
#if defined(BALLPIT_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

/// Resident memory of this process in KiB.
inline long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace long_run
