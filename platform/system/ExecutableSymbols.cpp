/*
 * Maps the running executable's own file, checks its ELF headers and publishes a table that points
 * straight into the mapping. prepare() does this once and stores the result in an atomic pointer;
 * find() loads the pointer, turns a run-time address into a file address and scans the symbols in
 * order, without locking or allocating. A published table is never freed or unmapped, so the names
 * find() returns stay valid.
 */
#include "platform/system/ExecutableSymbols.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>

namespace platform {
namespace {

struct SymbolTable {
    const Elf64_Sym* symbols = nullptr;
    std::size_t count = 0;
    const char* names = nullptr;
    std::size_t namesSize = 0;
    // What the loader added to the file's addresses, and the range the executable was loaded at.
    std::uintptr_t bias = 0;
    // Low starts above high, so the range is empty and find() rejects every address until a loaded
    // segment widens it.
    std::uintptr_t low = std::numeric_limits<std::uintptr_t>::max();
    std::uintptr_t high = 0;
};

std::atomic<const SymbolTable*> gTable{nullptr};

// Compares by subtraction because offset + size could overflow. In a file of 100 bytes, offset 90
// with size 20 fails, as 20 is more than the 10 bytes left.
bool fits(const unsigned char* file, std::size_t fileSize, std::uint64_t offset, std::uint64_t size) {
    return file != nullptr && offset <= fileSize && size <= fileSize - offset;
}

// The main program is the first object the loader reports.
int readMainProgram(dl_phdr_info* info, std::size_t, void* data) {
    auto* table = static_cast<SymbolTable*>(data);
    table->bias = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        table->low = std::min<std::uintptr_t>(table->low, info->dlpi_addr + segment.p_vaddr);
        // The end is exclusive and uses the size in memory, which can exceed the size in the file
        // because of zero-filled data.
        table->high = std::max<std::uintptr_t>(table->high, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
    }
    // A non-zero result stops dl_iterate_phdr, so the libraries reported next cannot overwrite the
    // bias or widen the range.
    return 1;
}

// The table of the file, or null; the file stays mapped for the life of the process.
const SymbolTable* load() {
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status {};
    void* mapping = MAP_FAILED;
    // A file shorter than an ELF header is not mapped, so the header can be read below without a
    // further size check.
    if (fstat(fd, &status) == 0 && status.st_size >= static_cast<off_t>(sizeof(Elf64_Ehdr))) {
        mapping = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    // The mapping outlives the descriptor.
    close(fd);
    if (mapping == MAP_FAILED) return nullptr;
    const auto* file = static_cast<const unsigned char*>(mapping);
    const auto fileSize = static_cast<std::size_t>(status.st_size);
    auto unmap = [&] {
        munmap(mapping, fileSize);
        return nullptr;
    };

    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file);
    // The section headers are read in place through a cast pointer, so their entry size, alignment
    // and extent must be right before the first is touched.
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_shentsize != sizeof(Elf64_Shdr) || header->e_shoff % alignof(Elf64_Shdr) != 0 ||
        !fits(file, fileSize, header->e_shoff, std::uint64_t{header->e_shnum} * sizeof(Elf64_Shdr))) {
        return unmap();
    }
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file + header->e_shoff);
    for (unsigned i = 0; i < header->e_shnum; ++i) {
        const Elf64_Shdr& symbols = sections[i];
        // An unsuitable section is skipped and the search goes on. The link is checked here
        // because it indexes the section array next.
        if (symbols.sh_type != SHT_SYMTAB || symbols.sh_entsize != sizeof(Elf64_Sym) ||
            symbols.sh_offset % alignof(Elf64_Sym) != 0 || !fits(file, fileSize, symbols.sh_offset, symbols.sh_size) ||
            symbols.sh_link >= header->e_shnum) {
            continue;
        }
        // A symbol table's link field is the index of the section that holds its names.
        const Elf64_Shdr& names = sections[symbols.sh_link];
        if (names.sh_type != SHT_STRTAB || names.sh_size == 0 || !fits(file, fileSize, names.sh_offset, names.sh_size)) {
            continue;
        }
        auto* table = new SymbolTable;
        table->symbols = reinterpret_cast<const Elf64_Sym*>(file + symbols.sh_offset);
        table->count = symbols.sh_size / sizeof(Elf64_Sym);
        table->names = reinterpret_cast<const char*>(file + names.sh_offset);
        table->namesSize = names.sh_size;
        dl_iterate_phdr(readMainProgram, table);
        return table;
    }
    return unmap();
}

}  // namespace

void ExecutableSymbols::prepare() {
    static std::once_flag once;
    // A failed load stores null and is not retried by later calls. The release store pairs with
    // the acquire load in find(), so a reader that sees the pointer also sees the filled table.
    std::call_once(once, [] { gTable.store(load(), std::memory_order_release); });
}

std::optional<ExecutableSymbol> ExecutableSymbols::find(std::uintptr_t address) {
    const SymbolTable* table = gTable.load(std::memory_order_acquire);
    if (table == nullptr || address < table->low || address >= table->high) return std::nullopt;
    // With a bias of 0x555555554000, address 0x555555555139 becomes 0x1139, the form in which the
    // file stores symbol values.
    const std::uintptr_t fileAddress = address - table->bias;
    for (std::size_t i = 0; i < table->count; ++i) {
        const Elf64_Sym& symbol = table->symbols[i];
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF) continue;
        // The end is exclusive: a function at 0x1130 of size 0x20 covers 0x1139, since 9 is below
        // 0x20. A symbol of size 0 never matches.
        if (fileAddress < symbol.st_value || fileAddress - symbol.st_value >= symbol.st_size) continue;
        // A name must start inside the table and end before it does.
        if (symbol.st_name == 0 || symbol.st_name >= table->namesSize ||
            std::memchr(table->names + symbol.st_name, '\0', table->namesSize - symbol.st_name) == nullptr) {
            return std::nullopt;
        }
        return ExecutableSymbol{table->names + symbol.st_name, table->bias + symbol.st_value};
    }
    return std::nullopt;
}

}  // namespace platform
