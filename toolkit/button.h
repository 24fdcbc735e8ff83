#pragma once
// Push buttons, with and without a picture.

#include <string>
#include <string_view>

#include "toolkit/control.h"
#include "toolkit/forms.h"

namespace tk {

// Push buttons. A click sets the form's ModalResult to the button's (also
// mrNone, which keeps a modal form open), then runs OnClick or the action.
// Enter presses the form's Default button and Escape its Cancel button.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  std::string ClassName() const override { return "TButton"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value);
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult value) { modal_result_ = value; }

  // User verb: focuses the button (a person's click does) and clicks it.
  bool Click() override;

 protected:
  void DoClick() override;
  void KeyPressDefault(char32_t& key) override;
  bool WantsKey(Word key, TShiftState shift) const override;

 private:
  bool default_ = false;
  bool cancel_ = false;
  TModalResult modal_result_ = mrNone;
};

enum TBitBtnKind {
  bkCustom,
  bkOK,
  bkCancel,
  bkHelp,
  bkYes,
  bkNo,
  bkClose,
  bkAbort,
  bkRetry,
  bkIgnore,
  bkAll
};
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A push button with a picture.
class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* AOwner);
  std::string ClassName() const override { return "TBitBtn"; }

  const TBitmap& Glyph() const { return glyph_; }
  void SetGlyph(TBitmap glyph);
  // A kind sets the usual caption, result and Default/Cancel flags.
  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind kind);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout layout);
  int NumGlyphs() const { return num_glyphs_; }
  void SetNumGlyphs(int value) { num_glyphs_ = value; }
  int Margin() const { return margin_; }
  void SetMargin(int value) { margin_ = value; }
  int Spacing() const { return spacing_; }
  void SetSpacing(int value) { spacing_ = value; }

 protected:
  void DoClick() override;

 private:
  TBitmap glyph_;
  TBitBtnKind kind_ = bkCustom;
  TButtonLayout layout_ = blGlyphLeft;
  int num_glyphs_ = 1;
  int margin_ = -1;
  int spacing_ = 4;
};

}  // namespace tk
