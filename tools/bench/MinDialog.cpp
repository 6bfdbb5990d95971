// bench-min-dialog: the least dialog program, the floor of startup-bench. A
// dialog from a template like the progress dialogs', run modally, that
// validates its WM_PAINT without drawing and ends on WM_CLOSE.
#include <windows.h>

#include "MinDialogIds.h"

namespace {

INT_PTR CALLBACK MinDialogProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        ::BeginPaint(hWnd, &ps);
        ::EndPaint(hWnd, &ps);
        return TRUE;
    }
    case WM_CLOSE:
        ::EndDialog(hWnd, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
    return static_cast<int>(::DialogBoxParamW(hInstance, MAKEINTRESOURCEW(IDD_MIN_DIALOG), nullptr, MinDialogProc, 0));
}
