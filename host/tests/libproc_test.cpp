/*
 * Checks how functions are looked up by library name and function name. GetLibProcAddress gives an
 * address, or null with a reason in an optional text, and GetLibProc gives a pointer of the
 * requested type that can be called directly. A fixture library serves the naming cases, and the
 * host's own libraries show that their exports can be found.
 */
#include "host/libproc.h"

#include <gtest/gtest.h>

#include "host/kxcommon.h"

namespace kx::host {
namespace {

using FixtureFn = int (*)(int);

TEST(GetLibProcAddress, FindsAFunctionOfALibraryByItsName) {
  // The lib prefix may be left out and .dll may stand in for .so, so three spellings reach the
  // same function.
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"libkxlibprocfixture.so", true},
               {"kxlibprocfixture", true},
               {"kxlibprocfixture.dll", true},
               // The letter case of a file name is the file system's.
               {"KXLIBPROCFIXTURE.DLL", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fn = GetLibProc<FixtureFn>(c.name, "FixtureAnswer");
    ASSERT_EQ(fn != nullptr, c.found);
    if (fn) {
      EXPECT_EQ(fn(20), 41);
    }
  }
}

TEST(GetLibProcAddress, MissingFunctionOrLibraryIsNull) {
  std::string why;
  EXPECT_EQ(GetLibProcAddress("libkxlibprocfixture.so", "FixtureMissing", &why), nullptr);
  EXPECT_NE(why.find("FixtureMissing"), std::string::npos);
  EXPECT_EQ(GetLibProcAddress("libkxnosuchlibrary.so", "Anything", &why), nullptr);
  // The text may still hold the first reason, so this looks for the second library's own name.
  EXPECT_NE(why.find("libkxnosuchlibrary.so"), std::string::npos);
}

TEST(GetLibProcAddress, NamesWithAFolderAreRefused) {
  for (const char* name :
       {"../bin/libkxlibprocfixture.so", "sub/libkxlibprocfixture.so", "", "..", "lib kx.so"}) {
    SCOPED_TRACE(name);
    std::string why;
    EXPECT_EQ(GetLibProcAddress(name, "FixtureAnswer", &why), nullptr);
    EXPECT_EQ(why, "not a library name: " + std::string(name));
  }
  // An absolute path is the caller's own choice.
  const std::string absolute = HostLibraryFolder() + "libkxlibprocfixture.so";
  EXPECT_NE(GetLibProcAddress(absolute, "FixtureAnswer"), nullptr);
}

TEST(GetLibProcAddress, HostLibrariesExportTheirFunctions) {
  auto version = GetLibProc<KxCommonAbiVersionFn>(kCommonLibrary, "KxCommonAbiVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), kCommonAbiVersion);
  for (const char* fn : {"FillDictionaryToItems", "GetDatabaseDate", "ReadExcelFile"}) {
    SCOPED_TRACE(fn);
    EXPECT_NE(GetLibProcAddress("kxCommon.dll", fn), nullptr);
  }
  EXPECT_NE(GetLibProcAddress("kxSkin.dll", "SkinDialogForm"), nullptr);
  // ReadExcelFile was just found in kxCommon.dll, so null here shows that the lookup keeps to the
  // library named.
  EXPECT_EQ(GetLibProcAddress(kSkinLibrary, "ReadExcelFile"), nullptr);
}

}  // namespace
}  // namespace kx::host
