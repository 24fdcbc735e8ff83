#pragma once
// FOR RENDERERS ONLY. Screens and tests never use these interfaces: they
// work with the controls and their user verbs.
//
// A renderer (the Qt desktop layer) gives a control a peer through
// TControl::SetPeer or Platform::CreatePeer. The control owns the peer and
// destroys it with itself. The model holds all state: after each change the
// control calls its peer, which reads the new values from the control it was
// created for. Right after SetPeer the control calls PullState so a peer
// never depends on what was set before it existed. A peer reports a person's
// actions by calling the control's user verbs (Click, TypeText, ChooseItem,
// ChooseNode, ...), never by writing state behind the model's back.

#include "toolkit/control.h"

namespace tk {

class TTreeNode;
class TMenuItem;

// What changed. The peer reads the value from its control.
enum class Aspect {
  Bounds,  // Left/Top/Width/Height (and client size for forms)
  Visible,
  Enabled,
  Text,  // caption or edit text
  Color,
  Font,
  Hint,      // hint text and ShowHint
  Parent,    // moved to another parent (or none)
  ZOrder,    // order of children changed
  TabOrder,  // tab order or TabStop
  Focus,     // gained or lost the focus (TWinControl::Focused)
  ReadOnly,
  MaxLength,
  Selection,  // SelStart/SelLength of edits
  Items,      // list items of combo boxes, lines of memos
  ItemIndex,
  DroppedDown,  // combo list open or closed
  Checked,      // check boxes, date-picker boxes, tool buttons, menu items
  Date,         // date pickers and calendars
  Format,       // date/number display format and anything that changes the shown text
  Picture,      // images and glyphs
  Images,       // image list attached or changed
  Alignment,    // text alignment, layout, word wrap
  Style,        // border, bevel, combo style, button kind and similar looks
  Caption,      // forms: caption (same as Text for other controls)
  ModalResult,  // forms: a result was set; a modal loop may want to check
  WindowState,  // forms
  Default,      // buttons: Default/Cancel flags
  Nodes,        // tree view: structure changed wholesale
  Expanded,     // tree nodes: expanded or collapsed
  Menu,         // pop-up menu or menu items changed
};

class ControlPeer {
 public:
  virtual ~ControlPeer() = default;
  // Read everything from the control: called once right after SetPeer.
  virtual void PullState() = 0;
  virtual void Changed(Aspect aspect) = 0;
};

// Tree views also tell which node changed, so a renderer need not rebuild.
class TreeViewPeer : public ControlPeer {
 public:
  virtual void NodeInserted(TTreeNode& node) = 0;
  // Called before the node and its children are gone.
  virtual void NodeDeleting(TTreeNode& node) = 0;
  // Text, images, expanded state or data of a node.
  virtual void NodeChanged(TTreeNode& node, Aspect aspect) = 0;
};

// Menus are components, not controls; a renderer watches a pop-up menu
// through this peer (set on TPopupMenu).
class MenuPeer {
 public:
  virtual ~MenuPeer() = default;
  virtual void PullState() = 0;
  // An item's caption, visibility, enabling, checked state, default flag,
  // image or shortcut changed, or items were added or removed under it.
  virtual void ItemChanged(TMenuItem& item, Aspect aspect) = 0;
  virtual void ItemDeleting(TMenuItem& item) = 0;
  virtual void Closed() = 0;
};

}  // namespace tk
