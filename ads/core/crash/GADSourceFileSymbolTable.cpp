/*
 * Builds a map from marker function addresses to file tags by walking the marker array, then joins
 * it into one text and writes that to a file.
 */
#include "ads/core/crash/GADSourceFileSymbolTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "ads/core/crash/GADCrashHandlers.h"
#include "ads/core/logging/GADEventLog.h"

std::map<std::string, std::string> GADSourceFileSymbolTable() {
    std::map<std::string, std::string> table;
    for (size_t i = 0; i < kGADSourceFileMarkerCount; ++i) {
        const GADSourceFileMarkerEntry& entry = kGADSourceFileMarkers[i];
        // Two hexadecimal digits per pointer byte plus the terminator: 17 characters for 8-byte
        // pointers.
        char address[2 * sizeof(void*) + 1];
        std::snprintf(address, sizeof address, "%zx", reinterpret_cast<size_t>(entry.marker));
        // Calling the marker gives back its own tag. Keys sort as text, not as numbers, so "1000"
        // would come before "fff".
        table[address] = entry.marker(entry.tag);
    }
    return table;
}

void GADCrashReporterWriteSymbolTable(const std::string& path) {
    if (!GADCrashReporterShouldHandleCrashes()) return;
    std::map<std::string, std::string> table = GADSourceFileSymbolTable();
    // Both early returns come before the file is opened, so a table already at the path is left as
    // it was.
    if (table.empty()) return;
    std::string text;
    for (const auto& [address, tag] : table) text += address + ":" + tag + "\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out << text;
    if (!out || path.empty()) {
        GADLogErrorEventWithFormat(nullptr, "Error while writing symbol table to file. Error: %@",
                                   std::string(path.empty() ? "" : std::strerror(errno)));
    }
}
