#pragma once
// Actions and action lists: one command with its caption, hint, image,
// shortcut and state, shared by the buttons and menu items linked to it.

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/component.h"
#include "toolkit/keys.h"

namespace tk {

class TActionList;
class TImageList;

// Something that mirrors an action (a control or a menu item). The action
// tells its clients when it changes and drops them when they go away.
class TActionClient {
 public:
  virtual void ActionChanged() = 0;

 protected:
  ~TActionClient() = default;
};

class TBasicAction;

// Moves a client's link from the action in `slot` to `action`, with the
// free notification for `observer`; true when a new action got linked.
bool RelinkAction(TBasicAction*& slot, TBasicAction* action, TActionClient* client,
                  TComponent* observer);

class TBasicAction : public TComponent {
 public:
  explicit TBasicAction(TComponent* AOwner);
  ~TBasicAction() override;
  std::string ClassName() const override { return "TBasicAction"; }

  // Runs OnExecute; false when there is none or the action refuses.
  virtual bool Execute();
  // Runs OnUpdate; false when there is none.
  virtual bool Update();

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

  void RegisterClient(TActionClient* client);
  void UnregisterClient(TActionClient* client);

 protected:
  void NotifyClients();

 private:
  std::vector<TActionClient*> clients_;
};

// An action with what its clients show. Execute updates it first and runs
// only when it is enabled afterwards, so a shortcut of a disabled action does
// nothing.
class TCustomAction : public TBasicAction {
 public:
  explicit TCustomAction(TComponent* AOwner);
  ~TCustomAction() override;
  std::string ClassName() const override { return "TCustomAction"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  bool Execute() override;

  TActionList* ActionList() const { return action_list_; }
  void SetActionList(TActionList* list);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view caption);
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string_view hint);
  const std::string& Category() const { return category_; }
  void SetCategory(std::string_view category) { category_ = category; }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int index);
  TShortCut ShortCut() const { return shortcut_; }
  void SetShortCut(TShortCut shortcut);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool AutoCheck() const { return auto_check_; }
  void SetAutoCheck(bool value) { auto_check_ = value; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TActionList;
  TActionList* action_list_ = nullptr;
  std::string caption_;
  std::string hint_;
  std::string category_;
  int image_index_ = -1;
  TShortCut shortcut_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  bool auto_check_ = false;
};

class TAction : public TCustomAction {
 public:
  // With a list, the action joins it (and is owned by AOwner as usual).
  explicit TAction(TComponent* AOwner, TActionList* list = nullptr);
  std::string ClassName() const override { return "TAction"; }
};

enum TActionListState { asNormal, asSuspended, asSuspendedEnabled };

// A list of actions: it finds the action for a shortcut and updates its
// actions when the application idles. The list does not own its actions;
// their owner does.
class TActionList : public TComponent {
 public:
  explicit TActionList(TComponent* AOwner);
  ~TActionList() override;
  std::string ClassName() const override { return "TActionList"; }

  int ActionCount() const { return static_cast<int>(actions_.size()); }
  TCustomAction* Actions(int index) const { return actions_.at(index); }
  TCustomAction* FindAction(std::string_view name) const;

  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);

  TActionListState State() const { return state_; }
  void SetState(TActionListState state) { state_ = state; }

  // Updates every action (OnUpdate of the list first: it may handle all).
  void UpdateActions();
  // Executes the first action with this shortcut. True when it ran; a
  // disabled action gives false, so the key goes on to the control.
  bool IsShortCut(TShortCut shortcut);

  // Called for every action update; setting Handled skips the action's own.
  std::function<void(TBasicAction* Action, bool& Handled)> OnUpdate;
  std::function<void(TBasicAction* Action, bool& Handled)> OnExecute;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TCustomAction;
  void AddAction(TCustomAction* action);
  void RemoveAction(TCustomAction* action);
  std::vector<TCustomAction*> actions_;
  TImageList* images_ = nullptr;
  TActionListState state_ = asNormal;
};

}  // namespace tk
