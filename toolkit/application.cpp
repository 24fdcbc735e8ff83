/*
 * Drives the toolkit around user actions: RunUserAction runs a handler, shows what it throws in a
 * message box, then delivers posted messages and does idle work, which updates actions and deletes
 * released forms. Forms are recorded in forms_ while they live, and Idle checks that list before
 * it touches a form. The counter action_depth_ tells the outermost action from those nested in it.
 * Handlers can re-enter this code, so messages and release requests leave their queues before they
 * are acted on.
 */
#include "toolkit/application.h"

#include <algorithm>

#include "toolkit/actions.h"
#include "toolkit/forms.h"

namespace tk {

TApplication::TApplication() : clock_(&kx::data::SystemClock::Instance()) {}

TApplication::~TApplication() = default;

void TApplication::SetPlatform(Platform* platform) {
  platform_ = platform ? platform : &headless_;
}

void TApplication::SetClock(const kx::data::Clock* clock) {
  clock_ = clock ? clock : &kx::data::SystemClock::Instance();
}

TForm* TApplication::ActiveForm() const {
  if (!modal_stack_.empty()) return modal_stack_.back();
  for (auto it = shown_order_.rbegin(); it != shown_order_.rend(); ++it)
    if ((*it)->Visible()) return *it;
  return nullptr;
}

int TApplication::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  return platform_->MessageBox(text, caption, flags);
}

void TApplication::ShowMessage(std::string_view text) {
  MessageBox(text, title_, MB_OK);
}

void TApplication::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  platform_->SetCursor(cursor);
}

std::string TApplication::ClipboardText() const {
  return platform_->ClipboardText();
}

void TApplication::SetClipboardText(std::string_view text) {
  platform_->SetClipboardText(text);
}

void TApplication::ProcessMessages() {
  platform_->ProcessMessages();
  DeliverPostedMessages();
}

void TApplication::PostMessage(TControl* target, unsigned msg, intptr_t wParam, intptr_t lParam) {
  if (!target) return;
  posted_.push_back({target, TMessage{msg, wParam, lParam, 0}});
}

void TApplication::ForgetMessages(TControl* target) {
  posted_.erase(std::remove_if(posted_.begin(), posted_.end(),
                               [target](const Posted& p) { return p.target == target; }),
                posted_.end());
}

void TApplication::DeliverPostedMessages() {
  // Each message is handled on its own, as a window procedure is: what its
  // handler throws is shown and the next message still arrives.
  while (!posted_.empty()) {
    // Copied and taken out before its handler runs, since the handler may post, forget or deliver
    // messages and so change posted_.
    Posted p = posted_.front();
    posted_.erase(posted_.begin());
    int saved = action_depth_;
    // A handler that calls ProcessMessages gets here with a depth above 0, where RunUserAction
    // would let exceptions through. From depth 2 the count is set to 0, is 1 during the message's
    // handler, returns to 0, and then 2 is put back.
    action_depth_ = 0;
    RunUserAction([&] { p.target->Perform(p.message.Msg, p.message.WParam, p.message.LParam); });
    action_depth_ = saved;
  }
}

void TApplication::UpdateActions(TForm& form) {
  std::vector<TActionList*> lists;
  form.CollectActionLists(lists);
  for (TActionList* list : lists)
    if (list->State() == asNormal) list->UpdateActions();
}

void TApplication::Idle() {
  // An OnUpdate handler that runs an outermost user action would come back here through the end of
  // RunUserAction.
  if (idling_) return;
  idling_ = true;
  try {
    // Forms under a modal form take no input, so only the modal one updates.
    std::vector<TForm*> forms;
    if (!modal_stack_.empty()) {
      forms.push_back(modal_stack_.back());
    } else {
      for (TForm* f : forms_)
        if (f->Visible()) forms.push_back(f);
    }
    for (TForm* f : forms) {
      // A handler of an earlier form may have destroyed this one; FormDestroyed takes it out of
      // forms_.
      if (std::find(forms_.begin(), forms_.end(), f) == forms_.end()) continue;
      UpdateActions(*f);
    }
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    HandleUnknownException();
  }
  // Released forms go once they are out of every modal loop.
  std::vector<TForm*> pending;
  // Swapped out so that a modal form queued again below waits for a later Idle, and so that
  // FormDestroyed, which edits release_queue_, cannot alter the vector being walked.
  pending.swap(release_queue_);
  for (TForm* f : pending) {
    if (std::find(forms_.begin(), forms_.end(), f) == forms_.end()) continue;
    if (f->Modal()) {
      release_queue_.push_back(f);
      continue;
    }
    delete f;
  }
  idling_ = false;
}

void TApplication::HandleException(const std::exception& error) {
  std::string text = error.what();
  MessageBox(text, title_, MB_OK | MB_ICONERROR);
}

void TApplication::HandleUnknownException() {
  MessageBox("未知错误", title_, MB_OK | MB_ICONERROR);
}

void TApplication::RunUserAction(const std::function<void()>& body) {
  if (action_depth_ > 0) {
    // An inner action (a handler clicking another control) lets exceptions
    // reach the outer one, which aborts as a whole.
    ++action_depth_;
    struct Depth {
      int& d;
      ~Depth() { --d; }
    } depth{action_depth_};
    body();
    return;
  }
  ++action_depth_;
  try {
    body();
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    HandleUnknownException();
  }
  // Back to 0 first, so user actions started by idle work count as outermost and have their
  // exceptions caught.
  --action_depth_;
  DeliverPostedMessages();
  Idle();
}

void TApplication::RegisterBitmapResource(std::string_view name, TBitmap bitmap) {
  bitmaps_[std::string(name)] = std::move(bitmap);
}

const TBitmap* TApplication::FindBitmapResource(std::string_view name) const {
  // The pointer stays valid while other names are registered, as map nodes do not move;
  // registering the same name again changes the bitmap it points to.
  auto it = bitmaps_.find(name);
  return it == bitmaps_.end() ? nullptr : &it->second;
}

void TApplication::FormCreated(TForm* form) {
  forms_.push_back(form);
}

void TApplication::FormDestroyed(TForm* form) {
  auto drop = [form](std::vector<TForm*>& v) {
    v.erase(std::remove(v.begin(), v.end(), form), v.end());
  };
  drop(forms_);
  drop(shown_order_);
  drop(release_queue_);
  drop(modal_stack_);
  if (main_form_ == form) main_form_ = nullptr;
}

void TApplication::FormShown(TForm* form) {
  shown_order_.erase(std::remove(shown_order_.begin(), shown_order_.end(), form),
                     shown_order_.end());
  shown_order_.push_back(form);
}

void TApplication::FormHidden(TForm* form) {
  shown_order_.erase(std::remove(shown_order_.begin(), shown_order_.end(), form),
                     shown_order_.end());
}

void TApplication::ActionListCreated(TActionList* list) {
  action_lists_.push_back(list);
}

void TApplication::ActionListDestroyed(TActionList* list) {
  action_lists_.erase(std::remove(action_lists_.begin(), action_lists_.end(), list),
                      action_lists_.end());
}

void TApplication::PushModal(TForm* form) {
  modal_stack_.push_back(form);
}

void TApplication::PopModal(TForm* form) {
  // Searched from the top, so the innermost entry goes: popping A from A, B, A leaves A, B. The
  // base of a reverse iterator lies one element further on, hence the std::next.
  auto it = std::find(modal_stack_.rbegin(), modal_stack_.rend(), form);
  if (it != modal_stack_.rend()) modal_stack_.erase(std::next(it).base());
}

void TApplication::QueueRelease(TForm* form) {
  if (std::find(release_queue_.begin(), release_queue_.end(), form) == release_queue_.end())
    release_queue_.push_back(form);
}

TApplication& Application() {
  // Never destroyed: forms that outlive main must still find it.
  static TApplication* app = new TApplication;
  return *app;
}

PlatformGuard::PlatformGuard(Platform& platform) : previous_(&Application().GetPlatform()) {
  Application().SetPlatform(&platform);
}

// Nested guards must end in the reverse order of their creation, or a platform that was already
// replaced comes back.
PlatformGuard::~PlatformGuard() {
  Application().SetPlatform(previous_);
}

}  // namespace tk
