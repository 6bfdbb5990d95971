// One named registry value, read and written exactly as stored: the tests of
// the autostart entry compare types and raw bytes, terminator included, since
// a missing or doubled terminator is what they look for. Reads and writes go
// through this process's view of the registry (on 64-bit Windows a 32-bit
// process's HKLM\SOFTWARE is Wow6432Node's).
#pragma once

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>

namespace TestSupport {

// A value's type and bytes as stored, the terminator included when there is
// one (RegGetValue would add one that is not stored).
struct RegData {
    DWORD dwType = REG_SZ;
    std::string bytes;

    static RegData Sz(const std::string& text) { return {REG_SZ, text + '\0'}; }
    bool operator==(const RegData& other) const { return dwType == other.dwType && bytes == other.bytes; }
};
void PrintTo(const RegData& data, std::ostream* os);

class CRegistryValue {
public:
    CRegistryValue(HKEY hRoot, std::string subKey, std::string name);

    // Nothing when the key or the value is missing.
    std::optional<RegData> Read() const;
    // Stores the data as given, making the key if it is missing; nothing
    // deletes the value. False if the data could not be stored.
    bool Write(const std::optional<RegData>& data) const;

private:
    HKEY m_hRoot;
    std::string m_strSubKey;
    std::string m_strName;
};

}  // namespace TestSupport
