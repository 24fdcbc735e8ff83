#pragma once
// Actions and action lists: one command with its caption, hint, image,
// shortcut and state, shared by the buttons and menu items linked to it.

#include <optional>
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

// The values of an action that its clients show, one bit each.
enum TActionAspect : unsigned {
  aaCaption = 1u << 0,
  aaHint = 1u << 1,
  aaImageIndex = 1u << 2,
  aaShortCut = 1u << 3,
  aaEnabled = 1u << 4,
  aaVisible = 1u << 5,
  aaChecked = 1u << 6,
};

struct TActionValues {
  std::string Caption;
  std::string Hint;
  int ImageIndex = -1;
  TShortCut ShortCut = 0;
  bool Enabled = true;
  bool Visible = true;
  bool Checked = false;
};

// A client's link to its action. Linking copies every value the client
// shows; after that a value is copied only while it is still linked, that
// is while the client still shows what the action had before the change.
// So a caption or shortcut a client was given for itself survives later
// changes of the action (its idle OnUpdate among them), and a client that
// kept the action's value follows it. The link does not own the action.
class TActionLink {
 public:
  TBasicAction* Action() const { return action_; }
  // Moves the link to `action`, with the free notification for `observer`;
  // true when a new action got linked.
  bool SetAction(TBasicAction* action, TActionClient* client, TComponent* observer);
  // The client is going away.
  void Unlink(TActionClient* client);
  // `component` is being freed; forgets it if it is the action.
  void Forget(const TComponent* component);
  // Of `aspects` (what the client shows, with its values in `shown`), the
  // ones the client should take from the action now; the action's values
  // are put in `now` and remembered for the next change. 0 when the action
  // has no values (a basic action).
  unsigned Update(const TActionValues& shown, unsigned aspects, TActionValues& now);

 private:
  TBasicAction* action_ = nullptr;
  // The action's values at its last change; none right after linking.
  std::optional<TActionValues> seen_;
};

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

  // What the action's clients show of it.
  TActionValues Values() const;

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
