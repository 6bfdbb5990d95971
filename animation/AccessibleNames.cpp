/*
 * Gives skinned buttons names, and one window at a time a description, through the platform's
 * annotation service behind IAccessibleAnnotator. MakePlatformAnnotator creates the COM service
 * and, when tracing is on, wraps it so that each call and its HRESULT reach the animation trace.
 * Apply creates the annotator on demand and records which windows took a name; Describe keeps
 * track of the one described window and its text; Clear undoes both and drops the annotator. The
 * static tables hold the English names and time-left templates.
 */
#include "AccessibleNames.h"

#include <oleacc.h>

#include "Afx.h"
#include "AnimationTrace.h"

namespace {

// Every property goes on the window's own client object (OBJID_CLIENT with CHILDID_SELF), not on a
// child element.
class CPlatformAnnotator : public IAccessibleAnnotator {
public:
    explicit CPlatformAnnotator(CComPtr<IAccPropServices> pServices) : m_pServices(std::move(pServices)) {}

    HRESULT SetName(HWND hWnd, const wchar_t* pszName) override {
        return m_pServices->SetHwndPropStr(hWnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                           pszName);
    }
    HRESULT ClearName(HWND hWnd) override {
        // Clearing takes an array of property ids; this single entry removes only the name and
        // leaves any description in place.
        MSAAPROPID props[] = {PROPID_ACC_NAME};
        return m_pServices->ClearHwndProps(hWnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, props, 1);
    }
    HRESULT SetDescription(HWND hWnd, const wchar_t* pszDescription) override {
        return m_pServices->SetHwndPropStr(hWnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_DESCRIPTION,
                                           pszDescription);
    }
    HRESULT ClearDescription(HWND hWnd) override {
        MSAAPROPID props[] = {PROPID_ACC_DESCRIPTION};
        return m_pServices->ClearHwndProps(hWnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, props, 1);
    }

private:
    CComPtr<IAccPropServices> m_pServices;
};

// Forwards each call first, then traces the control id, the text and the HRESULT, and returns the
// inner result unchanged.
class CTracedAnnotator : public IAccessibleAnnotator {
public:
    explicit CTracedAnnotator(std::unique_ptr<IAccessibleAnnotator> pAnnotator) : m_pAnnotator(std::move(pAnnotator)) {}

    HRESULT SetName(HWND hWnd, const wchar_t* pszName) override {
        const HRESULT hr = m_pAnnotator->SetName(hWnd, pszName);
        CAnimationTrace::Write("name %d \"%ls\" -> 0x%08lx", ::GetDlgCtrlID(hWnd), pszName,
                               static_cast<unsigned long>(hr));
        return hr;
    }
    HRESULT ClearName(HWND hWnd) override {
        const HRESULT hr = m_pAnnotator->ClearName(hWnd);
        CAnimationTrace::Write("name %d cleared -> 0x%08lx", ::GetDlgCtrlID(hWnd), static_cast<unsigned long>(hr));
        return hr;
    }
    HRESULT SetDescription(HWND hWnd, const wchar_t* pszDescription) override {
        const HRESULT hr = m_pAnnotator->SetDescription(hWnd, pszDescription);
        CAnimationTrace::Write("description %d \"%ls\" -> 0x%08lx", ::GetDlgCtrlID(hWnd), pszDescription,
                               static_cast<unsigned long>(hr));
        return hr;
    }
    HRESULT ClearDescription(HWND hWnd) override {
        const HRESULT hr = m_pAnnotator->ClearDescription(hWnd);
        CAnimationTrace::Write("description %d cleared -> 0x%08lx", ::GetDlgCtrlID(hWnd),
                               static_cast<unsigned long>(hr));
        return hr;
    }

private:
    std::unique_ptr<IAccessibleAnnotator> m_pAnnotator;
};

}  // namespace

const wchar_t* CAccessibleNames::NameOf(Role role) {
    switch (role) {
    case Role::Cancel:
        return L"Cancel";
    case Role::Hide:
        return L"Hide";
    case Role::Close:
        return L"Close";
    case Role::ViewLog:
        return L"View log";
    case Role::Completed:
        return L"Completed";
    case Role::Failed:
        return L"Failed";
    }
    // Reached only with a value outside the enumeration, such as a cast integer; SetName then
    // receives the empty name.
    return L"";
}

const wchar_t* CAccessibleNames::TextOf(Text text, bool bInSentence) {
    switch (text) {
    case Text::Calculating:
        // The in-sentence form starts in lowercase so that it can fill {2} of the Tooltip
        // template.
        return bInSentence ? L"calculating the time left" : L"Calculating the time left";
    case Text::LessThan10Seconds:
        return bInSentence ? L"less than 10 seconds left" : L"Less than 10 seconds left";
    case Text::Seconds:
        return bInSentence ? L"about {0} seconds left" : L"About {0} seconds left";
    case Text::Minute:
        return bInSentence ? L"about 1 minute left" : L"About 1 minute left";
    case Text::Minutes:
        return bInSentence ? L"about {0} minutes left" : L"About {0} minutes left";
    case Text::Hour:
        return bInSentence ? L"about 1 hour left" : L"About 1 hour left";
    case Text::Hours:
        return bInSentence ? L"about {0} hours left" : L"About {0} hours left";
    case Text::HourAndMinutes:
        return bInSentence ? L"about 1 hour and {0} minutes left" : L"About 1 hour and {0} minutes left";
    case Text::HoursAndMinutes:
        return bInSentence ? L"about {0} hours and {1} minutes left" : L"About {0} hours and {1} minutes left";
    case Text::Tooltip:
        // The tooltip templates ignore bInSentence: they are whole sentences either way.
        return L"{0}: {1}%, {2}";
    case Text::TooltipCalculating:
        return L"{0}: {1}%, calculating the time left";
    case Text::TooltipFinished:
        return L"{0} finished";
    case Text::TooltipFailed:
        return L"{0} failed";
    }
    return L"";
}

std::unique_ptr<IAccessibleAnnotator> CAccessibleNames::MakePlatformAnnotator() {
    CComPtr<IAccPropServices> pServices;
    const HRESULT hr = ::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                          pServices.PutVoid());
    CAnimationTrace::Write("annotation service -> 0x%08lx", static_cast<unsigned long>(hr));
    // A failed or empty creation gives null, which Apply takes as no service: no names are set.
    if (FAILED(hr) || !pServices) return nullptr;
    std::unique_ptr<IAccessibleAnnotator> pAnnotator = std::make_unique<CPlatformAnnotator>(std::move(pServices));
    // Tracing is checked only here, so turning it on or off later does not wrap or unwrap an
    // annotator that already exists.
    if (CAnimationTrace::IsOn()) pAnnotator = std::make_unique<CTracedAnnotator>(std::move(pAnnotator));
    return pAnnotator;
}

// The default constructor uses the platform's service; a test passes its own factory instead.
CAccessibleNames::CAccessibleNames() : CAccessibleNames(&CAccessibleNames::MakePlatformAnnotator) {}

CAccessibleNames::CAccessibleNames(AnnotatorFactory factory) : m_factory(std::move(factory)) {}

CAccessibleNames::~CAccessibleNames() { Clear(); }

void CAccessibleNames::Apply(std::initializer_list<Item> items) {
    // While an annotator exists, Apply returns at once even with other items; after the factory
    // gave null, the next call tries again.
    if (m_pAnnotator != nullptr) return;
    m_pAnnotator = m_factory ? m_factory() : nullptr;
    if (m_pAnnotator == nullptr) return;
    for (const Item& item : items) {
        if (item.hWnd == nullptr) continue;
        // Only windows that accepted a name are remembered, so Clear never tries to clear a name
        // the platform refused.
        if (SUCCEEDED(m_pAnnotator->SetName(item.hWnd, NameOf(item.role)))) m_named.push_back(item.hWnd);
    }
}

void CAccessibleNames::Describe(HWND hWnd, const wchar_t* pszText) {
    // A null text counts as empty, which means take the description off.
    const std::wstring text = pszText != nullptr ? pszText : L"";
    if (m_pAnnotator == nullptr || m_bDescriptionsRefused || hWnd == nullptr) return;
    // The same window with the same text needs no call and no event.
    if (hWnd == m_hDescribed && text == m_description) return;
    if (text.empty()) {
        // An empty text clears whichever window currently holds the description, not necessarily
        // hWnd; with none held there is nothing to do.
        if (m_hDescribed == nullptr) return;
        if (::IsWindow(m_hDescribed)) m_pAnnotator->ClearDescription(m_hDescribed);
    } else if (FAILED(m_pAnnotator->SetDescription(hWnd, text.c_str()))) {
        // Refused once, refused always (Wine answers E_NOTIMPL): the window
        // keeps the platform's description, and nothing changed.
        m_bDescriptionsRefused = true;
        return;
    }
    // After a clear, the event goes to the window that lost its description and the record becomes
    // empty; after a set, both the event and the record point at hWnd.
    HWND hChanged = text.empty() ? m_hDescribed : hWnd;
    m_hDescribed = text.empty() ? nullptr : hWnd;
    m_description = text;
    // No event is raised for a window that no longer exists.
    if (::IsWindow(hChanged)) ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, hChanged, OBJID_CLIENT, CHILDID_SELF);
}

void CAccessibleNames::Clear() {
    // m_named and m_hDescribed are filled only while an annotator exists, so these calls always
    // have one; on a second Clear both are already empty.
    for (HWND hWnd : m_named) {
        if (::IsWindow(hWnd)) m_pAnnotator->ClearName(hWnd);
    }
    m_named.clear();
    if (m_hDescribed != nullptr && ::IsWindow(m_hDescribed)) m_pAnnotator->ClearDescription(m_hDescribed);
    m_hDescribed = nullptr;
    m_description.clear();
    // Dropping the annotator lets the next Apply create the service anew, while
    // m_bDescriptionsRefused stays set.
    m_pAnnotator.reset();
}
