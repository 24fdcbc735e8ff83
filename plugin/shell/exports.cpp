// The exported entry points of the library. No exception leaves an export: a failure gives a
// null object, as "no screen".
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "plugin/shell/display_block.h"
#include "plugin/shell/kxTradeMng_VIVIVOD.h"
#include "plugin/shell/screens.h"
#include "toolkit/forms.h"

namespace kx::plugin {

// A screen folder not yet part of the library leaves its factory unresolved; its export then
// answers null instead of the library failing to load.
tk::TForm* NewNavigatorWindow() __attribute__((weak));
tk::TFrame* NewContractListFrame(tk::TWinControl*, QueryParams) __attribute__((weak));
tk::TFrame* NewFlowListFrame(tk::TWinControl*, QueryParams) __attribute__((weak));
tk::TFrame* NewInterestListFrame(tk::TWinControl*, QueryParams) __attribute__((weak));

tk::TFrame* CreateListFrame(tk::TWinControl* container, QueryParams params,
                            ListFrameFactory factory) {
  // An unresolved weak factory arrives here as a null pointer, so it must be tested before the
  // call; a container that failed the caller's cast ends here too.
  if (container == nullptr || factory == nullptr) return nullptr;
  tk::TFrame* frame = factory(container, params);
  if (frame == nullptr) return nullptr;
  frame->SetName("");
  frame->SetParent(container);
  frame->SetAlign(tk::alClient);
  return frame;
}

namespace {

// Attach sets the mapping only after the steps that can report a failure, so after a failed first
// Start this stays false and the exports that create objects keep answering null.
bool Started() {
  return LibraryDisplayBlock().Mapped();
}

// The cast checks nothing and adjusts no address: the void* must have been made from a
// tk::TComponent*, not directly from a derived class. Callers test the real kind afterwards with
// dynamic_cast.
tk::TComponent* AsComponent(void* object) {
  return static_cast<tk::TComponent*>(object);
}
// Taking the parameter as tk::TComponent* converts a frame or form to that base before it becomes
// void*, which gives the address AsComponent expects back.
void* ToBoundary(tk::TComponent* component) {
  return component;
}

void* ShowListFrame(void* container, kxQueryParamsCallback callback, intptr_t user_data,
                    ListFrameFactory factory) {
  if (!Started() || container == nullptr) return nullptr;
  try {
    auto* parent = dynamic_cast<tk::TWinControl*>(AsComponent(container));
    return ToBoundary(CreateListFrame(parent, QueryParams(callback, user_data), factory));
  } catch (...) {
    return nullptr;
  }
}

// Copies a text into a caller's buffer, cut at a character boundary so the copy stays UTF-8.
void CopyText(const std::string& text, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return;
  // One byte is kept for the terminator. With three 3-byte characters and size 8, n starts at 7;
  // text[7] is a continuation byte, so n drops to 6, where the third character begins. Two whole
  // characters are copied and out[6] ends them.
  std::size_t n = std::min(text.size(), size - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

void* ShowPositionReport(void* container, int32_t, kxQueryParamsCallback callback,
                         intptr_t user_data) {
  return ShowListFrame(container, callback, user_data, NewPositionReportFrame);
}
void* ShowMaturityReport(void* container, int32_t, kxQueryParamsCallback callback,
                         intptr_t user_data) {
  return ShowListFrame(container, callback, user_data, NewMaturityReportFrame);
}
void* ShowAccruedSettledReport(void* container, int32_t, kxQueryParamsCallback callback,
                               intptr_t user_data) {
  return ShowListFrame(container, callback, user_data, NewAccruedSettledReportFrame);
}

}  // namespace kx::plugin

using namespace kx::plugin;

extern "C" {

KX_TRADEMNG_EXPORT int32_t kxTradeMng_AbiVersion(void) {
  return KX_TRADEMNG_ABI_VERSION;
}

KX_TRADEMNG_EXPORT int32_t kxTradeMng_Start(intptr_t host_window, char* error, size_t error_size) {
  try {
    // When a block is already attached this succeeds whatever handle is given, and the first block
    // stays in use.
    const AttachResult result = LibraryDisplayBlock().Attach(host_window);
    CopyText(result.text, error, error_size);
    return result.error;
  } catch (...) {
    CopyText("out of memory", error, error_size);
    return ENOMEM;
  }
}

KX_TRADEMNG_EXPORT void* Show_Trade_HGJY_ZQZY(const char*, int32_t, int32_t* status) {
  // Set before the checks, so it is 0 even when null is returned; only the pointer tells whether a
  // window was made.
  if (status != nullptr) *status = 0;
  if (!Started() || NewNavigatorWindow == nullptr) return nullptr;
  try {
    return ToBoundary(NewNavigatorWindow());
  } catch (...) {
    return nullptr;
  }
}

KX_TRADEMNG_EXPORT void* SHOW_ZQZYHGJY_HGXX(void* container, int32_t,
                                            kxQueryParamsCallback callback, intptr_t user_data) {
  return ShowListFrame(container, callback, user_data, NewContractListFrame);
}

KX_TRADEMNG_EXPORT void* SHOW_ZQZYHGJY_HGLS(void* container, int32_t,
                                            kxQueryParamsCallback callback, intptr_t user_data) {
  return ShowListFrame(container, callback, user_data, NewFlowListFrame);
}

KX_TRADEMNG_EXPORT void* SHOW_ZQZYHGJY_HGLX(void* container, int32_t,
                                            kxQueryParamsCallback callback, intptr_t user_data) {
  return ShowListFrame(container, callback, user_data, NewInterestListFrame);
}

KX_TRADEMNG_EXPORT void* kxTradeMng_NavigatorOf(void* window) {
  if (window == nullptr) return nullptr;
  // A cross-cast: the answer is the address of the INavigatorWindow part, which may differ from
  // the component's, so it must not be passed where an export expects a component.
  return dynamic_cast<INavigatorWindow*>(AsComponent(window));
}

}  // extern "C"
