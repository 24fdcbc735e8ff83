#pragma once
// Finds functions of the host's own small libraries (libkxCommon.so, libkxSkin.so) by name
// at run time, so a missing library or function is an ordinary "not there" answer.
//
// A library is named by its bare file name; "kxCommon", "kxCommon.dll" and "libkxCommon.so"
// all mean libkxCommon.so in the folder that holds the host libraries themselves (found from
// this library's own address). Names holding a folder part are refused, except an absolute
// path, which is loaded as given. Libraries stay loaded for the life of the process, so
// returned addresses never dangle.
#include <string>
#include <string_view>

namespace kx::host {

// Address of the function, or null when the library or the function is missing. When
// `why` is given it receives the reason for a null answer.
void* GetLibProcAddress(std::string_view library, std::string_view function,
                        std::string* why = nullptr);

// The same, cast to the function type the caller expects.
template <class Fn>
Fn GetLibProc(std::string_view library, std::string_view function, std::string* why = nullptr) {
  return reinterpret_cast<Fn>(GetLibProcAddress(library, function, why));
}

// The folder of the loaded host libraries, with a trailing '/'.
std::string HostLibraryFolder();

}  // namespace kx::host
