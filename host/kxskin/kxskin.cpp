// libkxSkin.so: the host's dialog look. A dialog made by the plug-in calls SkinDialogForm
// when it is created; the host gives its head band a white background under a navy
// description and its foot band the face colour, so that every dialog of every module
// looks the same. Controls are found by their names; a dialog without them is left alone.
#include "host/kxcommon.h"
#include "toolkit/graphics.h"

extern "C" __attribute__((visibility("default"))) void SkinDialogForm(tk::TForm* form, int flags) {
  if (!form || flags != 0) return;
  if (tk::TComponent* head = form->FindComponent("PanelHead"))
    head->SetPropertyValue("Color", static_cast<std::int64_t>(tk::clWhite));
  if (tk::TComponent* foot = form->FindComponent("PanelFoot"))
    foot->SetPropertyValue("Color", static_cast<std::int64_t>(tk::clBtnFace));
  if (auto* desc = dynamic_cast<tk::TControl*>(form->FindComponent("LabelDesc")))
    desc->Font().SetColor(tk::clNavy);
}
