#pragma once
// The plug-in library as the host loads it: dlopen, every export looked up, the interface
// version checked and the library started with the host's window handle, in that order,
// before anything else is called. Any failure unloads the library and says why.
//
// The library stays loaded for the life of this object; every component it made must be
// gone before that ends (their code lives in the library).
#include <cstdint>
#include <memory>
#include <string>

#include "plugin/shell/kxTradeMng_VIVIVOD.h"

namespace kx::desktop {

class PluginLibrary {
 public:
  struct Exports {
    kxTradeMng_AbiVersion_fn abi_version = nullptr;
    kxTradeMng_Start_fn start = nullptr;
    Show_Trade_HGJY_ZQZY_fn show_navigator = nullptr;
    kxShowListFrame_fn show_contracts = nullptr;
    kxShowListFrame_fn show_flows = nullptr;
    kxShowListFrame_fn show_interest = nullptr;
    kxTradeMng_NavigatorOf_fn navigator_of = nullptr;
  };

  // Null with a readable reason when the library cannot be used.
  static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::intptr_t host_window,
                                             std::string& error);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const Exports& Functions() const { return exports_; }
  const std::string& Path() const { return path_; }

 private:
  PluginLibrary(void* handle, std::string path, Exports exports)
      : handle_(handle), path_(std::move(path)), exports_(exports) {}
  void* handle_;
  std::string path_;
  Exports exports_;
};

// The plug-in next to the running program.
std::string DefaultPluginPath();

}  // namespace kx::desktop
