/*
 * Loads the plug-in through the dynamic loader and turns its exports into typed function pointers.
 * Load gives out an object only after each check has passed; until then it holds the bare handle
 * and closes it itself on each failure, and afterwards the destructor does.
 */
#include "desktop/app/plugin_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>

namespace kx::desktop {

namespace {

// Adds the name to the list when the symbol is absent. Load ignores the result and tests that list
// once, so a single message names all the missing exports.
template <class F>
bool Find(void* handle, const char* name, F& out, std::string& missing) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  if (out == nullptr) {
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  return out != nullptr;
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path,
                                                   std::intptr_t host_window, std::string& error) {
  // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
  // the plug-in's symbols from being used to resolve libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = "无法加载插件 " + path + "：" + (reason ? reason : "unknown error");
    return nullptr;
  }
  Exports e;
  std::string missing;
  Find(handle, "kxTradeMng_AbiVersion", e.abi_version, missing);
  Find(handle, "kxTradeMng_Start", e.start, missing);
  Find(handle, "Show_Trade_HGJY_ZQZY", e.show_navigator, missing);
  Find(handle, "SHOW_ZQZYHGJY_HGXX", e.show_contracts, missing);
  Find(handle, "SHOW_ZQZYHGJY_HGLS", e.show_flows, missing);
  Find(handle, "SHOW_ZQZYHGJY_HGLX", e.show_interest, missing);
  Find(handle, "kxTradeMng_NavigatorOf", e.navigator_of, missing);
  if (!missing.empty()) {
    dlclose(handle);
    error = "插件 " + path + " 缺少导出函数：" + missing;
    return nullptr;
  }
  const int32_t version = e.abi_version();
  if (version != KX_TRADEMNG_ABI_VERSION) {
    dlclose(handle);
    error = "插件 " + path + " 的接口版本为 " + std::to_string(version) + "，本程序需要 " +
            std::to_string(KX_TRADEMNG_ABI_VERSION);
    return nullptr;
  }
  // Zero-filled, so the message ends in an empty text if the plug-in writes none. The buffer
  // belongs to the host and can still be read after dlclose.
  std::array<char, 512> text{};
  const int32_t started = e.start(host_window, text.data(), text.size());
  if (started != 0) {
    dlclose(handle);
    error = "插件 " + path + " 无法启动：" + std::string(text.data());
    return nullptr;
  }
  return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, path, e));
}

PluginLibrary::~PluginLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::string DefaultPluginPath() {
  std::array<char, PATH_MAX> self{};
  // readlink adds no terminating zero, so the length it returns bounds the path. On failure the
  // current directory is used.
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  std::filesystem::path dir =
      n > 0 ? std::filesystem::path(std::string(self.data(), static_cast<size_t>(n))).parent_path()
            : std::filesystem::current_path();
  return (dir / "libkxTradeMng_VIVIVOD.so").string();
}

}  // namespace kx::desktop
