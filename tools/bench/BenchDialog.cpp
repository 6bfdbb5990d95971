/*
 * A dialog built on CTransparentDialogBase from the backup animation's images. It skins its
 * buttons and bar, lays out either a progress view or a completion view, and plays a frame by
 * loading its PNG, invalidating without erase and pumping messages. Two timing helpers repeat a
 * composition or a push after a warm-up and return the median wall time. MeasureFrameSteps replays
 * a frame's composition step by step, adding each step's thread CPU into a FrameSteps total that
 * PerFrame later divides by the frame count.
 */
#include "BenchDialog.h"

#include <cstring>
#include <optional>
#include <vector>

#include "BenchDialogIds.h"
#include "BenchSupport.h"

namespace {

// Renders or pushes thrown away before sampling in the median helpers, so first-use costs stay out
// of the median.
constexpr int kWarmUp = 10;

}  // namespace

CBenchDialog::CBenchDialog()
    : CTransparentDialogBase(IDD_BENCH, Bench::AppPath(L"img\\Animation\\Backup\\a-1.png").c_str()) {
    s_bFadeInStarted = TRUE;
    m_nAlpha = 255;
    // Every frame path is resolved once here, a-1 to a-kFrames into m_frames[0] to
    // m_frames[kFrames-1], so LoadFrame only indexes.
    for (int n = 1; n <= kFrames; ++n) {
        m_frames[n - 1] = Bench::AppPath((L"img\\Animation\\Backup\\a-" + std::to_wstring(n) + L".png").c_str());
    }
    m_completed = Bench::AppPath(L"img\\Animation\\Backup\\backup_completed.png");
}

// Passing nullptr drops the frame image held, so none outlives the dialog.
CBenchDialog::~CBenchDialog() { ReplaceFrameImage(nullptr); }

// Create also fails unless the bar's client width is 197, the width OnInitDialog moves it to, so a
// layout that did not take counts as a failure.
BOOL CBenchDialog::Create() { return CDialog::Create(IDD_BENCH) && m_progress.m_nClientWidth == 197; }

BOOL CBenchDialog::OnInitDialog() {
    CTransparentDialogBase::OnInitDialog();
    struct Skin {
        CMyButton* pButton;
        UINT id;
        const wchar_t* pszNormal;
        const wchar_t* pszHover;
        const wchar_t* pszPress;
    };
    const Skin skins[] = {
        {&m_btnCancel, IDC_BENCH_CANCEL, L"img\\Animation\\cancel_nomal.bmp", L"img\\Animation\\cancel_hover.bmp",
         L"img\\Animation\\cancel_press.bmp"},
        {&m_btnHide, IDC_BENCH_HIDE, L"img\\Animation\\hide_nomal.bmp", L"img\\Animation\\hide_hover.bmp",
         L"img\\Animation\\hide_press.bmp"},
        {&m_btnClose, IDC_BENCH_CLOSE, L"img\\Animation\\close_nomal.bmp", L"img\\Animation\\close_hover.bmp",
         L"img\\Animation\\close_press.bmp"},
        {&m_btnRecordLink, IDC_BENCH_RECORDLINK, L"img\\Animation\\recordlink_nomal.bmp",
         L"img\\Animation\\recordlink_hover.bmp", L"img\\Animation\\recordlink_press.bmp"},
        {&m_btnErrorBadge, IDC_BENCH_ERROR, L"img\\Animation\\message_error.bmp", L"img\\Animation\\message_error.bmp",
         L"img\\Animation\\message_error.bmp"},
        {&m_btnOkBadge, IDC_BENCH_OK, L"img\\Animation\\message_ok.bmp", L"img\\Animation\\message_ok.bmp",
         L"img\\Animation\\message_ok.bmp"},
    };
    for (const Skin& s : skins) {
        // A button is initialised only if subclassing worked, but its bitmaps are loaded either
        // way.
        if (s.pButton->SubclassDlgItem(s.id, this)) s.pButton->InitButton(this);
        s.pButton->LoadBitmaps(s.pszNormal, s.pszHover, s.pszPress);
    }
    m_progress.SubclassDlgItem(IDC_BENCH_PROGRESS, this);
    m_progress.MoveWindow(22, 72, 197, 14);
    m_progress.LoadBitmaps();
    m_progress.m_nMax = 100;
    // The dialog opens in the progress view at 0 %; callers set their own percent afterwards.
    ShowProgressView(0);
    CenterWindow();
    return TRUE;
}

void CBenchDialog::ShowProgressView(int nPercent) {
    LoadFrameImage(m_frames[0].c_str());
    m_btnCancel.MoveWindow(225, 15, 15, 15);
    m_btnHide.MoveWindow(245, 15, 15, 15);
    m_progress.MoveWindow(22, 72, 197, 14);
    for (CWnd* pControl : {static_cast<CWnd*>(&m_btnCancel), static_cast<CWnd*>(&m_btnHide),
                           static_cast<CWnd*>(&m_progress)}) {
        // SW_SHOWNA shows the controls without activating them.
        pControl->ShowWindow(SW_SHOWNA);
    }
    // The other four buttons are shrunk to zero size rather than hidden; MeasureFrameSteps charges
    // their drawing to skipped.
    for (CMyButton* pButton : {&m_btnClose, &m_btnRecordLink, &m_btnErrorBadge, &m_btnOkBadge}) {
        pButton->MoveWindow(0, 0, 0, 0);
    }
    m_progress.SetBarPos(nPercent);
    Invalidate(FALSE);
    // Pumping here lets the invalidation be painted before the caller goes on.
    Bench::PumpMessages();
}

void CBenchDialog::ShowCompletionView() {
    for (CWnd* pControl : {static_cast<CWnd*>(&m_btnCancel), static_cast<CWnd*>(&m_btnHide),
                           static_cast<CWnd*>(&m_progress)}) {
        // Each control is both moved to zero size and hidden.
        pControl->MoveWindow(55, 55, 0, 0);
        pControl->ShowWindow(SW_HIDE);
    }
    m_btnErrorBadge.MoveWindow(0, 0, 0, 0);
    m_btnOkBadge.MoveWindow(55, 55, 170, 65);
    LoadFrameImage(m_completed.c_str());
    m_btnClose.MoveWindow(104, 136, 70, 28);
    m_btnRecordLink.MoveWindow(104, 120, 70, 16);
    Invalidate(FALSE);
    Bench::PumpMessages();
}

// n counts from 1 and wraps: n = kFrames + 1 gives m_frames[0] again.
void CBenchDialog::LoadFrame(int n) { LoadFrameImage(m_frames[(n - 1) % kFrames].c_str()); }

void CBenchDialog::PlayFrame(int n) {
    LoadFrame(n);
    // As the animation worker does: no erase, and the children, which the
    // dialog does not clip, are invalidated with it.
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    Bench::PumpMessages();
}

// Wall time from Bench::NowMs, not CPU time.
double CBenchDialog::MedianCompositionMs(int nSamples) {
    for (int i = 0; i < kWarmUp; ++i) RenderLayered();
    std::vector<double> samples;
    for (int i = 0; i < nSamples; ++i) {
        const double t0 = Bench::NowMs();
        RenderLayered();
        samples.push_back(Bench::NowMs() - t0);
    }
    return Bench::Median(samples);
}

double CBenchDialog::MedianPushMs(int nSamples) {
    CClientDC screen(m_hFakeWnd);
    CLayeredPicture picture;
    // 0.0 when the picture cannot be built, which a caller sees as no cost.
    if (!BuildLayeredPicture(screen, picture)) return 0.0;
    for (int i = 0; i < kWarmUp; ++i) PushLayeredPicture(screen, picture.dc);
    std::vector<double> samples;
    for (int i = 0; i < nSamples; ++i) {
        const double t0 = Bench::NowMs();
        PushLayeredPicture(screen, picture.dc);
        samples.push_back(Bench::NowMs() - t0);
    }
    return Bench::Median(samples);
}

// The frame that PlayFrame plays, taken apart: the composition follows
// RenderLayered and BuildLayeredPicture call for call, with a CPU reading
// between the steps; the invalidation's other paints follow as the children
// get them. Its sum is printed beside PlayFrame's own cost, so a mirror that
// no longer matches the base shows.
void CBenchDialog::MeasureFrameSteps(int nFrames, FrameSteps& total) {
    for (int i = 0; i < nFrames; ++i) {
        double t = Bench::ThreadCpuMs();
        // Each lap charges the CPU since the last reading to one step and restarts the clock, so
        // every stretch between readings lands in exactly one step.
        auto lap = [&t](double& step) {
            const double now = Bench::ThreadCpuMs();
            step += now - t;
            t = now;
        };

        LoadFrame(i % kFrames + 1);
        lap(total.load);
        {
            CClientDC screen(m_hFakeWnd);
            CLayeredPicture picture;
            // Held in an optional so the Graphics is made only once the section exists; declared
            // after picture, it is destroyed first.
            std::optional<Gdiplus::Graphics> graphics;
            // A failed section returns at once, leaving in total whatever the frames already done
            // added.
            if (!MakeLayeredSection(screen, picture)) return;
            graphics.emplace(picture.dc.Get());
            PrepareGraphics(*graphics);
            lap(total.setUp);

            // One thread here: the frame lock has nobody to keep out.
            Gdiplus::Image* pImage = m_pFrameImage != nullptr ? m_pFrameImage : &m_imgBackground;
            graphics->DrawImage(pImage, 0, 0, static_cast<INT>(m_nWidth), static_cast<INT>(m_nHeight));
            lap(total.picture);

            OnDrawAfterBackground(&*graphics);
            for (HWND hChild = ::GetWindow(m_hWnd, GW_CHILD); hChild != nullptr;
                 hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
                DrawChildWindow(&*graphics, screen, hChild);
                // Drawing is charged by handle to cancel, hide or bar; any other child goes to
                // skipped, as does the caret after the loop.
                lap(hChild == m_btnCancel.m_hWnd ? total.cancel
                    : hChild == m_btnHide.m_hWnd ? total.hide
                    : hChild == m_progress.m_hWnd ? total.bar
                                                  : total.skipped);
            }
            DrawFocusedEditCaret(&*graphics);
            lap(total.skipped);

            PushLayeredPicture(screen, picture.dc);
            lap(total.push);
        }
        // This second setUp lap catches the end of the block, where the graphics, picture and
        // screen context are destroyed.
        lap(total.setUp);

        // The buttons and bar then repaint themselves as the invalidation would make them, and the
        // pump's cost goes to loop.
        for (HWND hButton : {m_btnCancel.m_hWnd, m_btnHide.m_hWnd}) {
            ::RedrawWindow(hButton, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
        lap(total.buttonPaints);
        ::RedrawWindow(m_progress, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        lap(total.barPaint);
        Bench::PumpMessages();
        lap(total.loop);
    }
}

// Each sum is divided by nFrames: a load total of 50 ms over 100 frames gives 0.5 ms a frame.
CBenchDialog::FrameSteps CBenchDialog::FrameSteps::PerFrame(int nFrames) const {
    FrameSteps one = *this;
    for (double* pStep : {&one.load, &one.setUp, &one.picture, &one.cancel, &one.hide, &one.bar, &one.skipped,
                          &one.push, &one.buttonPaints, &one.barPaint, &one.loop}) {
        *pStep /= nFrames;
    }
    return one;
}
