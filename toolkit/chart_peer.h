#pragma once
// FOR RENDERERS ONLY. Screens and tests work with TBarChart and its verbs.
//
// A renderer of the bar chart gives it a peer derived from BarChartPeer. The chart tells the
// peer that its title, categories or series changed (Changed(Aspect::Items)); the peer reads
// them from the chart and reports a person's click on a bar through TBarChart::ClickBar.

#include <string>

#include "toolkit/peer.h"

namespace tk {

class BarChartPeer : public ControlPeer {
 public:
  // The chart as a PNG picture of the given size in pixels; empty when it cannot be drawn.
  virtual std::string RenderPng(int width, int height) = 0;
};

}  // namespace tk
