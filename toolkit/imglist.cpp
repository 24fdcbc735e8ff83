/*
 * Keeps the images in one vector whose positions are the indexes that callers hold. Changes to the
 * list end in Changed, while calls that would alter nothing return before it.
 */
#include "toolkit/imglist.h"

namespace tk {

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

void TImageList::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  images_.clear();
  Changed();
}

int TImageList::Add(TBitmap image) {
  images_.push_back(std::move(image));
  Changed();
  return Count() - 1;
}

int TImageList::AddFromFile(std::string_view path) {
  TBitmap image;
  image.Width = width_;
  image.Height = height_;
  image.Source = path;
  return Add(std::move(image));
}

void TImageList::Reserve(int count) {
  if (count <= Count()) return;
  // Grows only. The new entries are default bitmaps with no size or pixels, which Replace can fill
  // later.
  images_.resize(static_cast<size_t>(count));
  Changed();
}

void TImageList::Replace(int index, TBitmap image) {
  if (index < 0 || index >= Count()) return;
  images_[static_cast<size_t>(index)] = std::move(image);
  Changed();
}

void TImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // Later images move down by one, so indexes held above this one now mean a different image.
  images_.erase(images_.begin() + index);
  Changed();
}

void TImageList::Clear() {
  if (images_.empty()) return;
  images_.clear();
  Changed();
}

const TBitmap* TImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  // Points into the vector: adding, deleting or resizing can leave it dangling.
  return &images_[static_cast<size_t>(index)];
}

void TImageList::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace tk
