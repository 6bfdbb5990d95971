// The free GDI handle slots of this process: memory contexts are made until
// the process can make no more, counted, and deleted. GetGuiResources answers
// 0 under Wine, so leaks are measured as slots that do not come back. The
// slots are the session's too: measure with no other Wine process at work.
#pragma once

#include <windows.h>

#include <vector>

inline int FreeGdiSlots() {
    std::vector<HDC> dcs;
    for (;;) {
        HDC hdc = ::CreateCompatibleDC(nullptr);
        if (hdc == nullptr) break;
        dcs.push_back(hdc);
    }
    for (HDC hdc : dcs) ::DeleteDC(hdc);
    return static_cast<int>(dcs.size());
}
