/*
 * Runs the open and save dialogs through the platform and splits paths purely as text. Both
 * Execute methods build a request from the public fields and hand a chosen path to the shared
 * Accept; without one they return false and leave the fields alone.
 */
#include "toolkit/dialogs.h"

#include "toolkit/application.h"

namespace tk {

FileDialogRequest TOpenDialog::Request() const {
  FileDialogRequest r;
  r.Title = Title;
  r.Filter = Filter;
  r.FileName = FileName;
  r.InitialDir = InitialDir;
  r.DefaultExt = DefaultExt;
  // "*.xls" and ".xls" both mean the extension xls.
  while (!r.DefaultExt.empty() && (r.DefaultExt[0] == '*' || r.DefaultExt[0] == '.'))
    r.DefaultExt.erase(0, 1);
  return r;
}

void TOpenDialog::Accept(const std::string& path) {
  FileName = path;
  std::string dir = ExtractFilePath(path);
  // A bare file name has no folder part, so InitialDir keeps its earlier value.
  if (!dir.empty()) InitialDir = dir;
}

bool TOpenDialog::Execute() {
  auto path = Application().GetPlatform().OpenFileDialog(Request());
  if (!path) return false;
  Accept(*path);
  return true;
}

bool TSaveDialog::Execute() {
  auto path = Application().GetPlatform().SaveFileDialog(Request());
  if (!path) return false;
  Accept(*path);
  return true;
}

std::string ExtractFilePath(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return {};
  // "/a.xls" gives "/", since an empty result would mean no folder at all.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string ExtractFileName(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view path) {
  // Cutting the folder off first keeps its dots out: "/a.b/c" gives "".
  std::string name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return name.substr(dot);
}

}  // namespace tk
