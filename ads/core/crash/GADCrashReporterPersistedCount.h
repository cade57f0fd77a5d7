#pragma once
// The number of crashes the crash reporter has persisted, read from its count file (Caches
// "VoRov"/"crash_reporting"/"crash_count.dat": four bytes, an unsigned 32-bit count in the
// device's byte order). The path is derived here, so the count can be read before the crash
// reporter exists (the settings store asks for it while it is being created).
//
// A file that does not exist reads as 0; a file shorter than four bytes leaves the count unset
// (-1) and the next call tries again. Once read, the count is cached for the process.

#include <cstdint>
#include <optional>
#include <string>

inline constexpr uint32_t kGADCrashCountUnset = 0xFFFFFFFFu;

std::optional<std::string> GADCrashReporterCountFilePath();
int32_t GADCrashReporterPersistedCount();

// Signal-safe (open, read, close and atomics only): loads the count from the file when it is
// still unset and returns the count held in memory.
uint32_t GADCrashReporterLoadCount(const char* path);
void GADCrashReporterStoreCount(uint32_t count);

// Forgets the cached count, so the next read goes to the file again.
void GADCrashReporterForgetCountForTesting();
