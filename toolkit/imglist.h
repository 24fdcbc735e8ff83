#pragma once
// Image lists: a set of same-sized images addressed by index (tool bar,
// tree and menu images).

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/component.h"
#include "toolkit/graphics.h"

namespace tk {

// Holds the images by value. A renderer draws image i of the list; an image
// may be pixels or a file name (Source) the renderer loads.
class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* AOwner);
  std::string ClassName() const override { return "TImageList"; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Changing the size empties the list: images of the old size do not fit the new one.
  void SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }

  int Count() const { return static_cast<int>(images_.size()); }
  // Adds an image and gives its index.
  int Add(TBitmap image);
  // Adds an image a renderer loads from a file (a PNG path).
  int AddFromFile(std::string_view path);
  // Fills up with empty images until the list has `count` entries.
  void Reserve(int count);
  void Replace(int index, TBitmap image);
  void Delete(int index);
  void Clear();
  // Image i; null when out of range.
  const TBitmap* Image(int index) const;

  // Raised after any change, so the users of the list redraw.
  TNotifyEvent OnChange;

 private:
  void Changed();
  int width_ = 16;
  int height_ = 16;
  std::vector<TBitmap> images_;
};

}  // namespace tk
