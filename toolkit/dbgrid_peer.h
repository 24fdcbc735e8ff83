#pragma once
// FOR RENDERERS ONLY. Screens and tests work with TDBGridEh and its verbs.
//
// A renderer of the data grid gives it a peer derived from DBGridPeer (through
// TControl::SetPeer). The grid tells the peer what changed; the peer reads everything
// from the grid when asked to draw: RowCount, ShownColumns and each column's title, width
// (DisplayWidth), alignment and sort marker, FrozenCols, Options, CurrentRecNo,
// SelectedIndex, and per cell CellParams (text, colours, font, check box). The peer holds
// no copy of the rows; a person's actions go back through the grid's verbs (ClickCell,
// ClickTitle, DoubleClickCell, PressKey, ScrollTo).

#include "toolkit/peer.h"

namespace tk {

class DBGridPeer : public ControlPeer {
 public:
  // Rows came or went, or their order changed: the row count and every cell may differ.
  virtual void RowsChanged() = 0;
  // The same rows, but their drawing may differ (colours, check boxes, texts, formats).
  virtual void CellsChanged() = 0;
  // The current row or the current column moved.
  virtual void CurrentChanged() = 0;
  // Columns were added, removed, moved or changed (titles, widths, alignment, markers,
  // visibility), or the frozen count, options, row or title heights changed.
  virtual void ColumnsChanged() = 0;
};

}  // namespace tk
