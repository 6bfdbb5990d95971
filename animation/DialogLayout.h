// Where the progress dialogs put their controls, in the dialog's client
// pixels, which are the picture's pixels (the dialog has no border). The
// skin's art is drawn around the same places, from this file; it is plain
// C++ so that the art generator, a host program, includes it too.
#pragma once

namespace DialogLayout {

// A control's place. Plain data, not a class of its own.
struct Place {
    int x, y, cx, cy;
};

// The progress view: the title buttons and the bar.
constexpr Place kCancel{225, 15, 15, 15};
constexpr Place kHide{245, 15, 15, 15};
constexpr Place kBar{22, 72, 197, 14};

// The completion view: the badge, the link to the log and the close button.
constexpr Place kBadge{55, 55, 170, 65};
constexpr Place kRecordLink{104, 120, 70, 16};
constexpr Place kClose{104, 136, 70, 28};

// Out of sight at zero size: the controls of the view not shown. The backup
// dialog hides the progress view's controls at the badge's corner, the
// restore dialog shrinks them where they take the keyboard still.
constexpr Place kOutOfSight{0, 0, 0, 0};
constexpr Place kHiddenAtBadge{kBadge.x, kBadge.y, 0, 0};

}  // namespace DialogLayout
