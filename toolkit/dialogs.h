#pragma once
// File dialog components and message helpers, all through the platform.

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/component.h"
#include "toolkit/platform.h"

namespace tk {

enum TOpenOption : unsigned {
  ofOverwritePrompt = 1,
  ofHideReadOnly = 2,
  ofPathMustExist = 4,
  ofFileMustExist = 8,
  ofNoChangeDir = 16,
};
using TOpenOptions = unsigned;

// An open-file dialog. Execute asks the platform; on success FileName
// holds the chosen path and InitialDir the folder it is in.
class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
  std::string ClassName() const override { return "TOpenDialog"; }

  std::string Title;
  std::string Filter;
  std::string DefaultExt;
  std::string FileName;
  std::string InitialDir;
  TOpenOptions Options = ofHideReadOnly;

  // True when a file was chosen.
  virtual bool Execute();

 protected:
  FileDialogRequest Request() const;
  void Accept(const std::string& path);
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
  std::string ClassName() const override { return "TSaveDialog"; }
  bool Execute() override;
};

// The folder part of a path ("/a/b/c.xls" gives "/a/b"), and the name part.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
// ".xls", with the dot; empty when none.
std::string ExtractFileExt(std::string_view path);

}  // namespace tk
