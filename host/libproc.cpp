/*
 * Turns a library name into a file path, loads that file once and looks up functions in it.
 * GetLibProcAddress first has LibraryFile check and complete the name, then takes the handle from
 * g_handles or opens the library, and finally asks for the symbol. The lock is held from the
 * handle lookup to the end, so two threads cannot load or register the same file at once.
 */
#include "host/libproc.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace kx::host {
namespace {

// Only `s` is folded to lower case, so the suffix has to be given in lower case.
bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != suffix[i]) return false;
  }
  return true;
}

// The file a library name stands for, or empty when the name is refused.
std::string LibraryFile(std::string_view library) {
  if (library.empty()) return {};
  if (library.front() == '/') return std::string(library);
  for (char c : library) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '+' || c == '.';
    if (!ok) return {};
  }
  if (library.find("..") != std::string_view::npos) return {};
  std::string name(library);
  // Example: "kxCommon.dll" loses its ending, gains "lib" and then ".so", giving "libkxCommon.so".
  // A versioned name such as "libx.so.1" keeps its ending.
  if (EndsWithNoCase(name, ".dll")) name.resize(name.size() - 4);
  if (name.rfind("lib", 0) != 0) name = "lib" + name;
  if (!EndsWithNoCase(name, ".so") && name.find(".so.") == std::string::npos) name += ".so";
  return HostLibraryFolder() + name;
}

std::mutex g_mutex;
std::map<std::string, void*> g_handles;  // by file; never closed, see the header

}  // namespace

std::string HostLibraryFolder() {
  // Asks the loader which file contains this very function. Without an answer, or without a folder
  // in it, the current folder "./" is used.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&HostLibraryFolder), &info) == 0 || !info.dli_fname)
    return "./";
  std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

void* GetLibProcAddress(std::string_view library, std::string_view function, std::string* why) {
  const std::string file = LibraryFile(library);
  if (file.empty()) {
    if (why) *why = "not a library name: " + std::string(library);
    return nullptr;
  }
  if (function.empty()) {
    if (why) *why = "no function name";
    return nullptr;
  }
  std::lock_guard lock(g_mutex);
  void*& handle = g_handles[file];
  if (!handle) {
    // RTLD_NOW makes unresolved functions fail here, with a reason, instead of at a later call.
    handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* err = dlerror();
      if (why) *why = err ? err : "cannot load " + file;
      // Removes the empty entry made by the lookup above. `handle` refers into that entry and must
      // not be used afterwards.
      g_handles.erase(file);
      return nullptr;
    }
  }
  // Clears any older error, so that the text read after a failed dlsym belongs to that lookup.
  dlerror();
  void* address = dlsym(handle, std::string(function).c_str());
  if (!address && why) {
    const char* err = dlerror();
    *why = err ? err : "no function " + std::string(function);
  }
  return address;
}

}  // namespace kx::host
