// Embedded resources: looked up by name (without regard to case) or integer id, and by type.
#include <atomic>
#include <cstring>
#include <strings.h>

#include "win_api.h"
#include "win_testing.h"

// Finds resources by type and name, first in a table registered at run time, then in two weakly
// linked ones. An HRSRC is the address of the matching table entry, and SizeofResource and
// LoadResource read straight from it, so a table must outlive the handles taken from it. The first
// match wins, so a registered entry hides a linked one.
extern "C" __attribute__((weak)) const WinResourceEntry* LrEmbeddedResources(std::size_t* count);
extern "C" __attribute__((weak)) const WinResourceEntry* LrDialogResources(std::size_t* count);

namespace {

struct ModuleRecord {
  int unused;
};
// Only its address matters: it is the handle that stands for the program itself.
ModuleRecord g_module;

struct AddedTable {
  std::atomic<const WinResourceEntry*> entries{nullptr};
  std::atomic<std::size_t> count{0};
};
// Built on first use, so tables can be added while other static objects are still being
// constructed.
AddedTable& Added() {
  static AddedTable table;
  return table;
}

bool NameMatches(const WinResourceEntry& e, LPCSTR name) {
  if (IS_INTRESOURCE(name)) return !e.name && e.id == static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  if (name[0] == '#') {  // "#101" names an integer id
    char* end = nullptr;
    unsigned long id = strtoul(name + 1, &end, 10);
    // Parsing must reach the end of the string: "#101" matches id 101, but "#101x" matches
    // nothing.
    return !e.name && *end == '\0' && id == e.id;
  }
  return e.name && strcasecmp(e.name, name) == 0;
}

// Returns 0 for a type it does not know, which FindResourceA treats as not found.
WORD TypeId(LPCSTR type) {
  if (IS_INTRESOURCE(type)) return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type));
  if (strcasecmp(type, "RCDATA") == 0 || strcmp(type, "#10") == 0) return 10;
  if (strcasecmp(type, "DIALOG") == 0 || strcmp(type, "#5") == 0) return 5;
  return 0;
}

const WinResourceEntry* Search(const WinResourceEntry* entries, std::size_t count, LPCSTR name, WORD type) {
  for (std::size_t i = 0; i < count; ++i)
    if (entries[i].type == type && NameMatches(entries[i], name)) return &entries[i];
  return nullptr;
}

}  // namespace

void WinAddResources(const WinResourceEntry* entries, std::size_t count) {
  // The count is stored first, so a reader that sees the first registered table also sees its
  // size. A null table registers nothing.
  Added().count.store(entries ? count : 0);
  Added().entries.store(entries);
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  return moduleName ? nullptr : reinterpret_cast<HMODULE>(&g_module);
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (module && module != GetModuleHandleA(nullptr)) return nullptr;
  if (!name || !type) return nullptr;
  WORD typeId = TypeId(type);
  if (!typeId) return nullptr;
  const WinResourceEntry* found = nullptr;
  if (const WinResourceEntry* added = Added().entries.load())
    found = Search(added, Added().count.load(), name, typeId);
  for (auto table : {LrEmbeddedResources, LrDialogResources}) {
    // A weak function that was not linked in has a null address and must not be called.
    if (found || !table) continue;
    std::size_t count = 0;
    const WinResourceEntry* entries = table(&count);
    found = Search(entries, count, name, typeId);
  }
  return reinterpret_cast<HRSRC>(const_cast<WinResourceEntry*>(found));
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? static_cast<DWORD>(reinterpret_cast<const WinResourceEntry*>(resource)->size) : 0;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  return resource ? const_cast<void*>(reinterpret_cast<const WinResourceEntry*>(resource)->data) : nullptr;
}

LPVOID LockResource(HGLOBAL data) { return data; }

// There is nothing to free, since the data belongs to the table; FALSE is this call's success
// value.
BOOL FreeResource(HGLOBAL) { return FALSE; }
