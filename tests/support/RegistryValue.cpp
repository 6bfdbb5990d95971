/*
 * Reads and writes one registry value as its type and raw bytes. Each call opens the key itself
 * and closes it before returning. A write deletes the value first, so an empty optional leaves the
 * value absent.
 */
#include "support/RegistryValue.h"

#include <utility>

namespace TestSupport {

void PrintTo(const RegData& data, std::ostream* os) {
    *os << "type " << data.dwType << " [" << data.bytes << "] size " << data.bytes.size();
}

CRegistryValue::CRegistryValue(HKEY hRoot, std::string subKey, std::string name)
    : m_hRoot(hRoot), m_strSubKey(std::move(subKey)), m_strName(std::move(name)) {}

std::optional<RegData> CRegistryValue::Read() const {
    HKEY hKey = nullptr;
    if (::RegOpenKeyExA(m_hRoot, m_strSubKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return std::nullopt;
    std::optional<RegData> data;
    DWORD dwType = 0;
    DWORD cb = 0;
    // The first query passes no buffer and only learns the size in cb. The second fills a buffer
    // of that size and sets cb to the bytes it wrote, which resize then keeps.
    if (::RegQueryValueExA(hKey, m_strName.c_str(), nullptr, &dwType, nullptr, &cb) == ERROR_SUCCESS) {
        std::string bytes(cb, '\0');
        ::RegQueryValueExA(hKey, m_strName.c_str(), nullptr, &dwType, reinterpret_cast<BYTE*>(bytes.data()), &cb);
        bytes.resize(cb);
        data = RegData{dwType, bytes};
    }
    ::RegCloseKey(hKey);
    return data;
}

bool CRegistryValue::Write(const std::optional<RegData>& data) const {
    HKEY hKey = nullptr;
    if (::RegCreateKeyExA(m_hRoot, m_strSubKey.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &hKey, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    ::RegDeleteValueA(hKey, m_strName.c_str());
    bool bStored = true;
    if (data) {
        // A byte after the data that is not a NUL: the system would count a
        // NUL there as the string's terminator and store it too.
        const std::string buffer = data->bytes + 'X';
        bStored =
            ::RegSetValueExA(hKey, m_strName.c_str(), 0, data->dwType, reinterpret_cast<const BYTE*>(buffer.data()),
                             static_cast<DWORD>(data->bytes.size())) == ERROR_SUCCESS;
    }
    ::RegCloseKey(hKey);
    return bStored;
}

}  // namespace TestSupport
