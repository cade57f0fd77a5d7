#pragma once
// The source-file symbol table: for every SDK source file, its marker's run-time address
// (lowercase hexadecimal without prefix or leading zeros) -> the file's tag. Addresses are those
// of the running process, so a table is valid only for the process that built it.
#include <cstddef>
#include <map>
#include <string>

struct GADSourceFileMarkerEntry {
    const char* (*marker)(const char* tag);
    const char* tag;
};
extern const GADSourceFileMarkerEntry kGADSourceFileMarkers[];
extern const size_t kGADSourceFileMarkerCount;

std::map<std::string, std::string> GADSourceFileSymbolTable();
// Writes the table as "address:tag" lines to the file, replacing it; nothing while crashes are
// not handled. A failed write is reported as an error event.
void GADCrashReporterWriteSymbolTable(const std::string& path);

