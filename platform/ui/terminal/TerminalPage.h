#pragma once
// A view that the terminal screen draws as the text of a page, with the page's controls as keys
// (a web view): the screen reads its latest snapshot and, for a key, asks it to activate one
// of its controls as a person's tap would.

#include "platform/ui/terminal/PageText.h"

namespace platform {

class TerminalPage {
public:
    virtual ~TerminalPage() = default;
    // The latest snapshot of what the page shows (empty until the page has reported one).
    virtual const PageText& pageText() const = 0;
    // `control` is a number of the snapshot; one the page no longer has does nothing.
    virtual void activatePageControl(int control) = 0;
};

}  // namespace platform
