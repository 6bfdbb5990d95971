// The control classes the skinned controls derive from. They add the owner
// draw routine that WM_DRAWITEM reaches by reflection.
#pragma once

#include "Wnd.h"

class CButton : public CWnd {
public:
    static const CRuntimeClass classCButton;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCButton; }

    // Draws nothing here; a skinned button overrides it to paint itself from the DRAWITEMSTRUCT it
    // is given.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    // Returns TRUE whatever DrawItem does, so every reflected owner-draw request of a button is
    // answered here.
    BOOL OnDrawItemReflect(LPDRAWITEMSTRUCT pDis) override {
        DrawItem(pDis);
        return TRUE;
    }
};

class CStatic : public CWnd {
public:
    static const CRuntimeClass classCStatic;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCStatic; }

    // As for the button: empty until a derived static overrides it.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    BOOL OnDrawItemReflect(LPDRAWITEMSTRUCT pDis) override {
        DrawItem(pDis);
        return TRUE;
    }
};

// Has no DrawItem, so a progress bar keeps the system's own drawing and adds only its runtime
// class.
class CProgressCtrl : public CWnd {
public:
    static const CRuntimeClass classCProgressCtrl;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCProgressCtrl; }
};

// Each of the three names CWnd as its base class.
inline const CRuntimeClass CButton::classCButton = {"CButton", &CWnd::classCWnd};
inline const CRuntimeClass CStatic::classCStatic = {"CStatic", &CWnd::classCWnd};
inline const CRuntimeClass CProgressCtrl::classCProgressCtrl = {"CProgressCtrl", &CWnd::classCWnd};
