#pragma once
// The movie's commands (the player's FSCommand event): each runs a compiled script, queues one
// for the idle loop, evaluates source, runs a script file, or acts on the window. Commands are
// compared without regard to case, in the order of the table.
#include <optional>
#include <string>
#include <string_view>

#include "viewer/app/ScriptRuntime.h"

namespace catalogo {

// What the commands need of the main window.
class CommandHost {
 public:
  virtual ~CommandHost() = default;
  virtual void CloseRequested() = 0;                      // "quit"
  // A close asked for while commands or script calls ran, now that the outermost has returned.
  virtual void CloseAfterDispatch() = 0;
  virtual void Fullscreen(std::optional<bool> on) = 0;    // "fullscreen" (nothing: re-apply only)
  virtual void QueueAsyncScript(const std::string& name) = 0;
  virtual void Exec(const std::u16string& commandLine) = 0;
};

class CommandDispatcher {
 public:
  CommandDispatcher(ScriptRuntime& runtime, CommandHost& host) : runtime_(runtime), host_(host) {}

  // A null command does nothing and does not count as a dispatch. The movie's arguments are
  // text: script names and source are taken in the ANSI code page, as the engine reads them; a
  // script file's path and a command line keep every letter (no path crosses the code page).
  void OnFSCommand(const char* command, std::u16string_view args);
  // The viewer's own commands, their arguments in the ANSI code page.
  void OnFSCommand(const char* command, const std::string& ansiArgs);
  // "Tarpo_Run" of "Initialize": the boolean the script left as its result, else true.
  bool RunInitializeScript();

  int Depth() const { return depth_; }
  // Script calls that do not come from a command (timers, window events), and the window's own
  // menus and dialogs, count as a dispatch too, so that a close asked for meanwhile waits until
  // they return.
  void EnterCall() { ++depth_; }
  void LeaveCall() {
    if (--depth_ == 0) {
      runtime_.EndIfPending();
      ResumeClose();
    }
  }
  bool IsQuitPending() const { return quitPending_; }
  void SetQuitPending(bool pending) { quitPending_ = pending; }
  // A close asked for during a dispatch: sets the quit-pending flag (the script message pump
  // reads and clears it) and hands the close to the host once, when the outermost dispatch has
  // returned. Asking again meanwhile changes nothing.
  void DeferClose() {
    quitPending_ = true;
    closeDeferred_ = true;
  }

  // EnterCall and LeaveCall around a scope.
  class CallScope {
   public:
    explicit CallScope(CommandDispatcher& d) : d_(d) { d_.EnterCall(); }
    ~CallScope() { d_.LeaveCall(); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    CommandDispatcher& d_;
  };

 private:
  void ResumeClose();

  ScriptRuntime& runtime_;
  CommandHost& host_;
  int depth_ = 0;
  bool quitPending_ = false;
  bool closeDeferred_ = false;
};

}  // namespace catalogo
