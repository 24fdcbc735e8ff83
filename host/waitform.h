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
// Progress of the operation being waited for: `done` of `total` steps, shown as a bar under
// the text; a total of 0 shows none. Does nothing while the window is closed; showing the
// window anew starts without a bar. The window publishes the values as the properties
// "ProgressPosition" and "ProgressMax" for renderers.
void SetWaitFormProgress(int done, int total);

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
