#pragma once
// Where the control's message boxes go. The host may give its own (a recording double in
// tests, a silent one in batch work); without one the control uses the default, which shows
// a modal message box when the process has a widget application, else writes a line to
// standard error so that nothing blocks.
#include <memory>
#include <string>

namespace fotoscan {

enum class MessageIcon { Critical, Information };

class Notifier {
 public:
  virtual ~Notifier() = default;
  // A message box with an OK button; returns when it is closed.
  virtual void showMessage(const std::u16string& text, const std::u16string& title, MessageIcon icon) = 0;
};

std::shared_ptr<Notifier> defaultNotifier();

}  // namespace fotoscan
