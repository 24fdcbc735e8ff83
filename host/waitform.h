#pragma once
// The host's wait window: a small modeless window with a waiting text, shown while a long
// operation runs on the user-interface thread. There is one per process: showing it again
// only changes its text. It is a toolkit form, so a renderer shows it like any other; the
// platform is asked to handle pending messages after each change so the text is seen.
#include <functional>
#include <string>
#include <string_view>

namespace tk {
class TForm;
}

namespace kx::host {

void ShowWaitForm(std::string_view text);
void CloseWaitForm();

bool WaitFormShowing();
// The text shown; empty when closed.
std::string WaitFormText();
// The window while it is shown, for renderers; null otherwise.
tk::TForm* WaitForm();

// Called after every show, change of text and close, with the text and whether the window
// is up: for a host that reports progress elsewhere (a status bar) and for tests.
using WaitFormHook = std::function<void(const std::string& text, bool showing)>;
void SetWaitFormHook(WaitFormHook hook);

}  // namespace kx::host
