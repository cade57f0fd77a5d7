#pragma once
// The functions of the running executable, named from the symbol table of its file. Programs do
// not export their own functions to the dynamic loader (its table of them would stay resident and
// slow every library's look-ups), so a frame of the executable is named from the file's table,
// mapped once and read only when a frame is named.
//
// prepare() maps the table (it opens a file and allocates: never in a signal handler); find() is
// safe in a signal handler and finds nothing before prepare() has run.

#include <cstdint>
#include <optional>

namespace platform {

struct ExecutableSymbol {
    const char* name;
    std::uintptr_t start;
};

class ExecutableSymbols {
public:
    // Maps the executable's symbol table, once per process; nothing is found when the file has none
    // (a stripped program) or cannot be read.
    static void prepare();
    // The function of the executable whose code covers the address.
    static std::optional<ExecutableSymbol> find(std::uintptr_t address);
};

}  // namespace platform
