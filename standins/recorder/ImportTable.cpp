#include "recorder/ImportTable.h"

#include <cstring>

namespace Recorder {

namespace {

// "USER32.dll" names the DLL "user32".
bool SameDll(const char* pszImported, const char* pszDll) {
    const size_t n = std::strlen(pszDll);
    return _strnicmp(pszImported, pszDll, n) == 0 && (pszImported[n] == '\0' || _stricmp(pszImported + n, ".dll") == 0);
}

}  // namespace

CImportTable::CImportTable() : m_pBase(reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr))) {
    const auto* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(m_pBase);
    if (pDos == nullptr || pDos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto* pNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(m_pBase + pDos->e_lfanew);
    if (pNt->Signature != IMAGE_NT_SIGNATURE) return;
    const IMAGE_DATA_DIRECTORY& imports = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0 || imports.Size == 0) return;
    m_pFirst = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(m_pBase + imports.VirtualAddress);
}

std::vector<void**> CImportTable::Find(const char* pszDll, const char* pszFunction) const {
    std::vector<void**> slots;
    for (const IMAGE_IMPORT_DESCRIPTOR* pDesc = m_pFirst; pDesc != nullptr && pDesc->Name != 0; ++pDesc) {
        if (!SameDll(reinterpret_cast<const char*>(m_pBase + pDesc->Name), pszDll)) continue;
        // The names are in the lookup table; the loader wrote the addresses
        // into the parallel address table. A program linked without a
        // lookup table keeps the names in the address table, which the
        // loader has overwritten by now: such a program cannot be recorded.
        if (pDesc->OriginalFirstThunk == 0) continue;
        const auto* pName = reinterpret_cast<const IMAGE_THUNK_DATA*>(m_pBase + pDesc->OriginalFirstThunk);
        auto* pSlot = reinterpret_cast<IMAGE_THUNK_DATA*>(m_pBase + pDesc->FirstThunk);
        for (; pName->u1.AddressOfData != 0; ++pName, ++pSlot) {
            if (IMAGE_SNAP_BY_ORDINAL(pName->u1.Ordinal)) continue;
            const auto* pByName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(m_pBase + pName->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(pByName->Name), pszFunction) == 0) {
                slots.push_back(reinterpret_cast<void**>(&pSlot->u1.Function));
            }
        }
    }
    return slots;
}

void* CImportTable::Replace(void** pSlot, void* pNew) {
    DWORD oldProtect = 0;
    if (!::VirtualProtect(pSlot, sizeof(void*), PAGE_READWRITE, &oldProtect)) return nullptr;
    void* pOld = *pSlot;
    *pSlot = pNew;
    ::VirtualProtect(pSlot, sizeof(void*), oldProtect, &oldProtect);
    return pOld;
}

}  // namespace Recorder
