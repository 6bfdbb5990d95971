/*
 * Starts GDI+ and the common controls for the whole test run, writes the fixture pictures into a
 * folder of this process beside the test program, and deletes them when the run ends. PumpUntil
 * serves this thread's queue and puts each message it dispatches in a thread-local slot.
 * CTestDialog::WindowProc reads that slot to tell the pump's queued messages from sent ones, so it
 * can record which compositions a fade asked for. Canvas, ScreenPixel and Compose read pixels back
 * for the tests to compare, and NearArgb allows for rounding.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace UiTest {

std::wstring ProgramFolder() {
    wchar_t szPath[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    std::wstring path(szPath);
    // Keeps everything up to and including the last backslash; with no backslash, npos + 1 wraps
    // to 0 and the result is empty.
    return path.substr(0, path.rfind(L'\\') + 1);
}

namespace {

// The process id keeps runs of the test program side by side in separate folders.
std::wstring FixtureFolderName() { return L"ui-fixtures-" + std::to_wstring(::GetCurrentProcessId()); }

// GDI+, the common controls and the fixture files, for the whole run.
class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        // WritePng below needs GDI+ running, so startup comes first; a failed ASSERT leaves SetUp
        // before any fixture is written.
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&icc);

        ::CreateDirectoryW((ProgramFolder() + FixtureFolderName()).c_str(), nullptr);
        // For example (10, 10) is opaque red, (200, 10) is half-transparent green, and (10, 60) is
        // 0, fully transparent.
        WritePng(FixturePath(L"background.png"), kPictureWidth, kPictureHeight, [](int x, int y) -> uint32_t {
            if (y >= kPictureHeight / 2) return 0;
            return x < kPictureWidth / 2 ? kOpaqueRed : kHalfGreen;
        });
        WritePng(FixturePath(L"frame.png"), kPictureWidth, kPictureHeight, [](int, int) { return kOpaqueBlue; });
        WriteBmp(FixturePath(L"red.bmp"), 10, 10, [](int, int) { return RGB(255, 0, 0); });
        WriteBmp(FixturePath(L"blue.bmp"), 10, 10, [](int, int) { return RGB(0, 0, 255); });
        WriteBmp(FixturePath(L"quadrants.bmp"), 10, 10, [](int x, int y) {
            if (y < 5) return x < 5 ? RGB(255, 0, 0) : RGB(0, 255, 0);
            return x < 5 ? RGB(0, 0, 255) : RGB(255, 255, 0);
        });
    }

    void TearDown() override {
        const std::wstring folder = ProgramFolder() + FixtureFolderName();
        WIN32_FIND_DATAW fd;
        // Only files are deleted, since RemoveDirectoryW below succeeds only on an empty folder.
        HANDLE hFind = ::FindFirstFileW((folder + L"\\*").c_str(), &fd);
        if (hFind != INVALID_HANDLE_VALUE) {
            do {
                if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                    ::DeleteFileW((folder + L"\\" + fd.cFileName).c_str());
                }
            } while (::FindNextFileW(hFind, &fd));
            ::FindClose(hFind);
        }
        ::RemoveDirectoryW(folder.c_str());
        // GDI+ shuts down last, after every GDI+ object from the run is gone.
        Gdiplus::GdiplusShutdown(m_token);
    }

private:
    ULONG_PTR m_token = 0;
};

// Registration runs during static initialisation, before main starts the tests; gtest then owns
// the environment object.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// The queued message that this thread's pump is handing to its window, until
// that window's procedure takes it: what reaches a window procedure and is
// not the pump's came by a send.
thread_local MSG t_dispatching{};

}  // namespace

bool PumpUntil(const std::function<bool()>& cond, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            // The slot is set for the length of the dispatch; WindowProc empties it once it
            // recognises the message, so nested messages do not match it.
            t_dispatching = msg;
            ::DispatchMessageW(&msg);
            t_dispatching = MSG{};
        }
        if (cond()) return true;
        // Unsigned subtraction stays correct when GetTickCount wraps past 2^32.
        if (::GetTickCount() - start > timeoutMs) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

std::wstring FixtureName(const wchar_t* pszFile) { return FixtureFolderName() + L"\\" + pszFile; }

std::wstring FixturePath(const wchar_t* pszFile) { return ProgramFolder() + FixtureName(pszFile); }

void WriteBmp(const std::wstring& path, int width, int height, const std::function<COLORREF(int, int)>& pixel) {
    // Rows are padded to a multiple of 4 bytes: width 10 gives 30 bytes, rounded up to 32.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * height);
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(stride * height);
    std::vector<BYTE> rows(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        // A positive biHeight means the file stores rows bottom-up, so row y goes to slot height -
        // 1 - y.
        BYTE* row = &rows[static_cast<size_t>(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            const COLORREF c = pixel(x, y);
            // Each pixel is stored in blue, green, red order.
            row[x * 3 + 0] = GetBValue(c);
            row[x * 3 + 1] = GetGValue(c);
            row[x * 3 + 2] = GetRValue(c);
        }
    }
    FILE* f = _wfopen(path.c_str(), L"wb");
    // ASSERT in a void function returns early, so nothing is written through a null file.
    ASSERT_NE(f, nullptr);
    fwrite(&file, sizeof(file), 1, f);
    fwrite(&info, sizeof(info), 1, f);
    fwrite(rows.data(), 1, rows.size(), f);
    fclose(f);
}

void WritePng(const std::wstring& path, int width, int height, const std::function<uint32_t(int, int)>& argb) {
    // Top-down rows with a stride of width * 4 bytes, matching the Scan0 call below.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = argb(x, y);
    }
    Gdiplus::GpBitmap* pBitmap = nullptr;
    ASSERT_EQ(Gdiplus::DllExports::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                                             reinterpret_cast<BYTE*>(pixels.data()), &pBitmap),
              Gdiplus::Ok);
    // The PNG encoder's well-known class id.
    const CLSID png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    EXPECT_EQ(Gdiplus::DllExports::GdipSaveImageToFile(pBitmap, path.c_str(), &png, nullptr), Gdiplus::Ok);
    // The bitmap is disposed of even when the save failed, because EXPECT does not return.
    Gdiplus::DllExports::GdipDisposeImage(pBitmap);
}

Canvas::Canvas(int width, int height, COLORREF fill) : m_width(width), m_height(height) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // A negative height makes the section top-down, so m_bits[y * width + x] is pixel (x, y).
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    {
        // The screen context is released at the end of this block, once the memory context and
        // section exist.
        CClientDC screen(nullptr);
        m_dc.CreateCompatibleDC(screen);
        m_section.Attach(::CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0));
    }
    m_bits = static_cast<uint32_t*>(pBits);
    // Keeps the section selected for the Canvas's lifetime; members are destroyed in reverse
    // order, so it is deselected before m_section and m_dc go.
    m_selection.emplace(m_dc, m_section.Get());
    // Stored as 0x00RRGGBB: RGB(255, 0, 0) becomes 0x00FF0000.
    const uint32_t value = (GetRValue(fill) << 16) | (GetGValue(fill) << 8) | GetBValue(fill);
    for (int i = 0; i < width * height; ++i) m_bits[i] = value;
}

Canvas::~Canvas() = default;

COLORREF Canvas::At(int x, int y) const {
    ::GdiFlush();
    const uint32_t v = m_bits[static_cast<size_t>(y) * m_width + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

std::vector<COLORREF> Canvas::All() const {
    std::vector<COLORREF> all;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) all.push_back(At(x, y));
    }
    return all;
}

COLORREF ScreenPixel(int x, int y) {
    HDC screen = ::GetDC(nullptr);
    const COLORREF c = ::GetPixel(screen, x, y);
    ::ReleaseDC(nullptr, screen);
    return c;
}

bool NearArgb(uint32_t a, uint32_t b) {
    const int tolerance = 1;
    // Compares all four bytes including alpha: 0x8000FF00 and 0x7F00FE00 are near, while a
    // difference of 2 in any channel is not.
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

Pixels CTestDialog::Compose() {
    Pixels pixels;
    CClientDC screen(m_hFakeWnd);
    CLayeredPicture picture;
    // On failure the result keeps width and height 0 and no data.
    if (!BuildLayeredPicture(screen, picture)) return pixels;
    ::GdiFlush();
    pixels.width = static_cast<int>(m_nWidth);
    pixels.height = static_cast<int>(m_nHeight);
    pixels.data.resize(static_cast<size_t>(pixels.width) * pixels.height);
    // The section's rows run bottom to top.
    const auto* bits = static_cast<const uint32_t*>(picture.pBits);
    for (int y = 0; y < pixels.height; ++y) {
        std::memcpy(&pixels.data[static_cast<size_t>(y) * pixels.width],
                    bits + static_cast<size_t>(pixels.height - 1 - y) * pixels.width, pixels.width * 4u);
    }
    return pixels;
}

std::vector<int> CTestDialog::FadeAlphas() const {
    std::vector<int> alphas;
    for (const Composition& c : m_compositions) {
        if (c.fromFade) alphas.push_back(c.alpha);
    }
    return alphas;
}

// Records every composition with its opacity and whether a fade's paint asked for it.
void CTestDialog::OnDrawAfterBackground(Gdiplus::Graphics*) { m_compositions.push_back({m_nAlpha, m_bInFadePaint}); }

const CMessageMap* CTestDialog::GetThisMessageMap() {
    static const CMessageMap map(CTransparentDialogBase::GetThisMessageMap(), {
        Msg::Command(IDC_UI_BUTTON_A, BN_CLICKED, &CTestDialog::OnClickA),
    });
    return &map;
}

LRESULT CTestDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Taken at once: a message that reaches this window while the dispatched
    // one is handled came some other way.
    const bool bDispatched = t_dispatching.hwnd == m_hWnd && t_dispatching.message == message;
    // Emptied at once, so a nested message with the same id is treated as not dispatched.
    if (bDispatched) t_dispatching = MSG{};
    const bool bOuterFadePaint = m_bInFadePaint;
    // A fade sends its paint from its own thread. The platform's own paint is
    // queued, and a pump inside a sent message dispatches it with
    // InSendMessage() still TRUE: only the pump's mark tells the two apart.
    if (message == WM_PAINT) m_bInFadePaint = !bDispatched && ::InSendMessage() != FALSE;
    if (m_onMessage) m_onMessage(message, wParam, lParam);
    const LRESULT result = CTransparentDialogBase::WindowProc(message, wParam, lParam);
    // Restored on the way out, so a paint nested in a fade's paint leaves the outer one's flag as
    // it was.
    m_bInFadePaint = bOuterFadePaint;
    return result;
}

}  // namespace UiTest
