#pragma once
// The hot-key texts of the Interaction object: "CTRL+ALT+F5" and the like.
#include <QString>
#include <cstdint>

namespace catalogo {

struct HotKeyCode {
  std::uint8_t modifiers = 0;  // 0x1 Shift, 0x2 Ctrl, 0x4 Alt, 0x8 extended key
  std::uint8_t key = 0;        // virtual-key code
  bool operator==(const HotKeyCode&) const = default;
};

// Pieces between "+" compared without regard to case: CTRL, SHIFT, ALT, ins, home, end,
// "num 0" to "num 9", f1 to f12; anything else is its first character in upper case. A later
// key overwrites an earlier one.
HotKeyCode ParseHotKey(const QString& text);
// word: modifiers in the high byte, key in the low byte; "None" when both are 0.
QString FormatHotKey(std::uint16_t word);
// The name the keyboard gives a virtual key ("F5", "A", "Home", "Num 7"); extended marks the
// keys of the separate block.
QString KeyName(std::uint8_t key, bool extended);

}  // namespace catalogo
