#include "AccessibleNames.h"

#include <oleacc.h>

#include "Afx.h"
#include "AnimationTrace.h"

namespace {

class CPlatformAnnotator : public IAccessibleAnnotator {
public:
    explicit CPlatformAnnotator(CComPtr<IAccPropServices> pServices) : m_pServices(std::move(pServices)) {}

    HRESULT SetName(HWND hWnd, const wchar_t* pszName) override {
        return m_pServices->SetHwndPropStr(hWnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                           pszName);
    }
    HRESULT ClearName(HWND hWnd) override {
        MSAAPROPID props[] = {PROPID_ACC_NAME};
        return m_pServices->ClearHwndProps(hWnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, props, 1);
    }

private:
    CComPtr<IAccPropServices> m_pServices;
};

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
    return L"";
}

std::unique_ptr<IAccessibleAnnotator> CAccessibleNames::MakePlatformAnnotator() {
    CComPtr<IAccPropServices> pServices;
    const HRESULT hr = ::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                          pServices.PutVoid());
    CAnimationTrace::Write("annotation service -> 0x%08lx", static_cast<unsigned long>(hr));
    if (FAILED(hr) || !pServices) return nullptr;
    std::unique_ptr<IAccessibleAnnotator> pAnnotator = std::make_unique<CPlatformAnnotator>(std::move(pServices));
    if (CAnimationTrace::IsOn()) pAnnotator = std::make_unique<CTracedAnnotator>(std::move(pAnnotator));
    return pAnnotator;
}

CAccessibleNames::CAccessibleNames() : CAccessibleNames(&CAccessibleNames::MakePlatformAnnotator) {}

CAccessibleNames::CAccessibleNames(AnnotatorFactory factory) : m_factory(std::move(factory)) {}

CAccessibleNames::~CAccessibleNames() { Clear(); }

void CAccessibleNames::Apply(std::initializer_list<Item> items) {
    if (m_pAnnotator != nullptr) return;
    m_pAnnotator = m_factory ? m_factory() : nullptr;
    if (m_pAnnotator == nullptr) return;
    for (const Item& item : items) {
        if (item.hWnd == nullptr) continue;
        if (SUCCEEDED(m_pAnnotator->SetName(item.hWnd, NameOf(item.role)))) m_named.push_back(item.hWnd);
    }
}

void CAccessibleNames::Clear() {
    for (HWND hWnd : m_named) {
        if (::IsWindow(hWnd)) m_pAnnotator->ClearName(hWnd);
    }
    m_named.clear();
    m_pAnnotator.reset();
}
