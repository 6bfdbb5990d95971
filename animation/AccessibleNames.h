// CAccessibleNames: the names that a screen reader announces for the
// progress dialogs' skinned buttons. The buttons are pictures with empty
// window texts, and their owner-draw routine draws a window text over the
// picture, so the names go through the platform's accessibility annotation
// (IAccPropServices, PROPID_ACC_NAME) and not into the texts.
//
// The names are English, in one table, until the product's translations
// carry them: its text table is read only at the entries whose existence is
// known.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// What naming asks of the platform: the seam that tests record. An
// interface, named with I as the platform's are.
class IAccessibleAnnotator {
public:
    virtual ~IAccessibleAnnotator() = default;
    virtual HRESULT SetName(HWND hWnd, const wchar_t* pszName) = 0;
    virtual HRESULT ClearName(HWND hWnd) = 0;
};

class CAccessibleNames {
public:
    enum class Role { Cancel, Hide, Close, ViewLog, Completed, Failed };
    // Plain data, not a class of its own: a window and its role.
    struct Item {
        HWND hWnd;
        Role role;
    };
    // Makes the annotation service, or null when there is none. Called on
    // the windows' thread, which is in a COM apartment.
    using AnnotatorFactory = std::function<std::unique_ptr<IAccessibleAnnotator>()>;

    CAccessibleNames();
    explicit CAccessibleNames(AnnotatorFactory factory);
    ~CAccessibleNames();
    CAccessibleNames(const CAccessibleNames&) = delete;
    CAccessibleNames& operator=(const CAccessibleNames&) = delete;

    // The English name of a role.
    static const wchar_t* NameOf(Role role);
    // The platform's annotation service (CLSID_AccPropServices), traced when
    // the animation trace is on.
    static std::unique_ptr<IAccessibleAnnotator> MakePlatformAnnotator();

    // On the windows' thread, once, inside a COM apartment that outlasts
    // this object (the dialog holds it): names each window after its role.
    // A name the platform refuses is left out: the window keeps the
    // platform's own.
    void Apply(std::initializer_list<Item> items);
    // Takes the names off again while the windows still exist, and lets go
    // of the service. The destructor does it if nobody did.
    void Clear();

private:
    AnnotatorFactory m_factory;
    std::unique_ptr<IAccessibleAnnotator> m_pAnnotator;
    std::vector<HWND> m_named;
};
