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
#include <string>
#include <vector>

// What naming asks of the platform: the seam that tests record. An
// interface, named with I as the platform's are.
class IAccessibleAnnotator {
public:
    virtual ~IAccessibleAnnotator() = default;
    virtual HRESULT SetName(HWND hWnd, const wchar_t* pszName) = 0;
    virtual HRESULT ClearName(HWND hWnd) = 0;
    virtual HRESULT SetDescription(HWND hWnd, const wchar_t* pszDescription) = 0;
    virtual HRESULT ClearDescription(HWND hWnd) = 0;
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

    // The time left, as whole-sentence templates with the placeholders {0},
    // {1}, ...: each alone, and as it reads inside a sentence.
    enum class Text {
        Calculating,
        LessThan10Seconds,
        Seconds,  // {0} seconds, 10 to 50
        Minute,
        Minutes,  // {0} minutes
        Hour,
        Hours,            // {0} hours
        HourAndMinutes,   // 1 hour and {0} minutes
        HoursAndMinutes,  // {0} hours and {1} minutes
        // The taskbar button's tooltip: {0} the job, {1} its percentage,
        // {2} the time left inside a sentence.
        Tooltip,
        TooltipCalculating,
        TooltipFinished,
        TooltipFailed,
    };

    // The English name of a role.
    static const wchar_t* NameOf(Role role);
    // The English template of a text.
    static const wchar_t* TextOf(Text text, bool bInSentence);
    // The platform's annotation service (CLSID_AccPropServices), traced when
    // the animation trace is on.
    static std::unique_ptr<IAccessibleAnnotator> MakePlatformAnnotator();

    // On the windows' thread, once, inside a COM apartment that outlasts
    // this object (the dialog holds it): names each window after its role.
    // A name the platform refuses is left out: the window keeps the
    // platform's own.
    void Apply(std::initializer_list<Item> items);
    // On the windows' thread, after Apply: gives hWnd the description
    // pszText, or takes it off (null or empty), and tells assistive tools
    // when it changed. Once the platform refuses a description, no more are
    // tried.
    void Describe(HWND hWnd, const wchar_t* pszText);
    // Takes the names and the description off again while the windows still
    // exist, and lets go of the service. The destructor does it if nobody
    // did.
    void Clear();

private:
    AnnotatorFactory m_factory;
    std::unique_ptr<IAccessibleAnnotator> m_pAnnotator;
    std::vector<HWND> m_named;
    HWND m_hDescribed = nullptr;
    std::wstring m_description;
    bool m_bDescriptionsRefused = false;
};
