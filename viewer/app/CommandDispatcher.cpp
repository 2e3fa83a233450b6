/*
 * Routes a movie command name either to the script runtime or to the window host. It counts nested
 * dispatches in depth_, so a close deferred during a command reaches the host only after the
 * outermost dispatch returns.
 */
#include "viewer/app/CommandDispatcher.h"

#include "platform/text/Texto.h"
#include "viewer/formats/PathText.h"

namespace catalogo {

void CommandDispatcher::OnFSCommand(const char* command, const std::string& ansiArgs) {
  OnFSCommand(command, texto::ansiToUtf16(ansiArgs));
}

void CommandDispatcher::OnFSCommand(const char* command, std::u16string_view text) {
  if (command == nullptr) return;
  ++depth_;
  const std::string_view c(command);
  const std::string args = texto::utf16ToAnsi(text);
  if (SameScriptName(c, "Tarpo_Quit")) {
    runtime_.EndRuntime();
  } else if (SameScriptName(c, "Tarpo_Run")) {
    runtime_.RunCompiledScript(args);
  } else if (SameScriptName(c, "Tarpo_AsynRun")) {
    host_.QueueAsyncScript(args);
  } else if (SameScriptName(c, "Tarpo_Eval")) {
    runtime_.EvalSource(args);
  } else if (SameScriptName(c, "Tarpo_File")) {
    runtime_.RunScriptFile(PathOfText(text));
  } else if (SameScriptName(c, "Tarpo_Trace")) {
    // nothing
  } else if (SameScriptName(c, "quit")) {
    host_.CloseRequested();
  } else if (SameScriptName(c, "fullscreen")) {
    std::optional<bool> on;
    if (SameScriptName(args, "true")) on = true;
    // An argument matching neither word, such as "toggle", leaves on empty.
    if (SameScriptName(args, "false")) on = false;
    host_.Fullscreen(on);
  } else if (SameScriptName(c, "exec")) {
    host_.Exec(std::u16string(text));
  }
  // The count drops only after the command has run, so a command issued from inside another waits:
  // depths 1, 2, 1, 0 resume a deferred close only on the last step.
  if (--depth_ == 0) ResumeClose();
}

void CommandDispatcher::ResumeClose() {
  if (!closeDeferred_) return;
  closeDeferred_ = false;
  host_.CloseAfterDispatch();
}

bool CommandDispatcher::RunInitializeScript() {
  // This goes through OnFSCommand so the run counts as a dispatch.
  OnFSCommand("Tarpo_Run", "Initialize");
  if (script::Engine* engine = runtime_.engine()) {
    const script::ScriptValue& result = engine->context->lastResult;
    // Only a boolean result is used; a number or no result lets initialization go on.
    if (result.tag == script::kTagBoolean) return result.word != 0;
  }
  return true;
}

}  // namespace catalogo
