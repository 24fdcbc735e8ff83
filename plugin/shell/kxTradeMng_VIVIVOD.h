/* The plug-in's public face: what a host reaches after dlopen("libkxTradeMng_VIVIVOD.so").
 *
 * Loading, in this order:
 *   1. dlsym every export below; a missing one means a wrong library.
 *   2. kxTradeMng_AbiVersion() must equal KX_TRADEMNG_ABI_VERSION, else unload.
 *   3. kxTradeMng_Start(window, ...) with the host application window's handle attaches the
 *      shared display block "/GlobalMemoryVariantOf<handle>". A non-zero answer is the load
 *      failing: show the error text it wrote and unload. Until Start has succeeded every other
 *      export refuses to work (returns null), so the block is attached before any export can
 *      be used. Unloading the library releases the block (it is never removed: the host owns it).
 *
 * Objects: every object crosses as a pointer to the toolkit's tk::TComponent converted to
 * void*; host and plug-in share one toolkit library and one application object, so these are
 * ordinary components of the host's windows. The plug-in checks each pointer's kind and answers
 * null for a wrong one. Owners free what they own: the navigation window belongs to the
 * application object, a frame to its container; nothing returned here is freed by the caller
 * through this interface.
 *
 * Text: UTF-8 at this boundary, NUL-terminated where a pointer alone is passed. No text
 * allocated on one side is freed on the other: texts handed over are valid only during the
 * call that hands them over, and the receiver copies what it keeps.
 *
 * Threads: every export and callback runs on the host's user-interface thread.
 */
#ifndef KX_TRADEMNG_VIVIVOD_H
#define KX_TRADEMNG_VIVIVOD_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define KX_TRADEMNG_ABI_VERSION 1

/* Window messages of the navigation window, in the private range (base 1024). */
#define KX_WM_SELECT_FIRST_CATEGORY 1123 /* posted by the window to itself when shown */
#define KX_WM_SET_ACCOUNT_SET                             \
  1594 /* from the host: with wparam 9999, choose account \
          set lparam */
#define KX_SET_ACCOUNT_SET_TAG 9999

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KX_TRADEMNG_EXPORT __attribute__((visibility("default")))
#else
#define KX_TRADEMNG_EXPORT
#endif

/* Receives the text a query-parameter callback delivers; `text` holds `length` bytes of UTF-8
 * and is valid only during this call (the receiver copies it). */
typedef void (*kxTextSink)(void* sink, const char* text, size_t length);

/* Query-parameter callback, supplied by whoever creates a list frame. The frame calls it with
 * the creator's user data, handed back unchanged, and a sink. Returning true means "here is the
 * current parameter document": the callback has given it to `write(sink, ...)` (a later write
 * replaces an earlier one; no write is the empty text). Returning false means there is none and
 * the frame does nothing. User data is pointer-sized, as creators pass a pointer to themselves. */
typedef bool (*kxQueryParamsCallback)(intptr_t user_data, kxTextSink write, void* sink);

/* The interface version this library was built with. */
KX_TRADEMNG_EXPORT int32_t kxTradeMng_AbiVersion(void);

/* Attaches the shared display block named after host_window (decimal). Returns 0 on success;
 * otherwise the system error number, and the system's error text is written to `error`
 * (NUL-terminated, cut to error_size bytes; `error` may be null). A second call after a success
 * does nothing and returns 0. */
KX_TRADEMNG_EXPORT int32_t kxTradeMng_Start(intptr_t host_window, char* error, size_t error_size);

/* Creates the navigation window (a tk::TForm, hidden) owned by the application object. Writes
 * 0 to *status when status is not null. The first two arguments are not used. */
KX_TRADEMNG_EXPORT void* Show_Trade_HGJY_ZQZY(const char* unused_text, int32_t unused,
                                              int32_t* status);

/* Each creates one list frame (a tk::TFrame) owned by `container` (a tk::TWinControl), placed
 * in it and filling its client area. The frame keeps callback and user_data for its whole
 * life and calls the callback whenever it needs the current filter. The integer is not used.
 * Null for a null or non-windowed container. Contracts, flows, interest in that order. */
KX_TRADEMNG_EXPORT void* SHOW_ZQZYHGJY_HGXX(void* container, int32_t unused,
                                            kxQueryParamsCallback callback, intptr_t user_data);
KX_TRADEMNG_EXPORT void* SHOW_ZQZYHGJY_HGLS(void* container, int32_t unused,
                                            kxQueryParamsCallback callback, intptr_t user_data);
KX_TRADEMNG_EXPORT void* SHOW_ZQZYHGJY_HGLX(void* container, int32_t unused,
                                            kxQueryParamsCallback callback, intptr_t user_data);

/* The navigation-window interface of `window` (a component from Show_Trade_HGJY_ZQZY), as a
 * kx::plugin::INavigatorWindow*, or null when it is not a navigation window. */
KX_TRADEMNG_EXPORT void* kxTradeMng_NavigatorOf(void* window);

/* Function types of the exports, for dlsym. */
typedef int32_t (*kxTradeMng_AbiVersion_fn)(void);
typedef int32_t (*kxTradeMng_Start_fn)(intptr_t, char*, size_t);
typedef void* (*Show_Trade_HGJY_ZQZY_fn)(const char*, int32_t, int32_t*);
typedef void* (*kxShowListFrame_fn)(void*, int32_t, kxQueryParamsCallback, intptr_t);
typedef void* (*kxTradeMng_NavigatorOf_fn)(void*);

#ifdef __cplusplus
}  // extern "C"

namespace tk {
class TPanel;
}

namespace kx::plugin {

inline constexpr char kNavigatorWindowIid[] = "{49ABFB68-728E-467A-95FF-FA0C042DD4B4}";

// What the host may do with a navigation window besides showing it. The window's owner
// governs its life; this interface never frees it.
class INavigatorWindow {
 public:
  // The window's left panel with the heading and the category tree.
  virtual tk::TPanel* GetNavigatorPanel() = 0;
  // Builds the category tree from scratch; the tree is empty until this is called.
  virtual void RebuildNavigator() = 0;

 protected:
  ~INavigatorWindow() = default;
};

}  // namespace kx::plugin
#endif

#endif /* KX_TRADEMNG_VIVIVOD_H */
