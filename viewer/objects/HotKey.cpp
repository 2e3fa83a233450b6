/*
 * Converts hot keys between text such as "Ctrl+Shift+F5" and a 16-bit word: modifier bits in the
 * high byte and a key code in the low byte. ParseHotKey builds the code from '+'-separated pieces.
 * FormatHotKey splits a word back and names its parts with KeyName. Bit 0x8 marks the keys of the
 * separate block, and KeyName uses it to choose between the two names of a key shared with the
 * keypad.
 */
#include "viewer/objects/HotKey.h"

#include <QStringList>

namespace catalogo {
namespace {

// 1 to 12 for "f1" to "f12", else 0.
int FunctionKeyNumber(const QString& piece) {
  // "f13" gives 0 here, so it falls through to the single-letter case and becomes 'F'.
  if (piece.size() < 2 || piece.size() > 3 || piece[0] != 'f') return 0;
  bool ok = false;
  const int n = piece.mid(1).toInt(&ok);
  return ok && n >= 1 && n <= 12 ? n : 0;
}

}  // namespace

// Modifiers accumulate, while each key piece replaces the previous key. So "ctrl+a+b" gives
// modifiers 0x2 and key 'B', and "ctrl+f5" gives modifiers 0x2 and key 0x6F+5=0x74.
HotKeyCode ParseHotKey(const QString& text) {
  HotKeyCode code;
  for (const QString& piece : text.split('+', Qt::SkipEmptyParts)) {
    const QString p = piece.toLower();
    if (p == "ctrl") {
      code.modifiers |= 0x2;
    } else if (p == "shift") {
      code.modifiers |= 0x1;
    } else if (p == "alt") {
      code.modifiers |= 0x4;
    } else if (p == "ins" || p == "home" || p == "end") {
      code.modifiers |= 0x8;
      code.key = p == "ins" ? 0x2D : p == "home" ? 0x24 : 0x23;
    } else if (p.size() == 5 && p.startsWith("num ") && p[4].isDigit()) {
      code.key = static_cast<std::uint8_t>(0x60 + p[4].digitValue());
    } else if (const int n = FunctionKeyNumber(p); n > 0) {
      code.key = static_cast<std::uint8_t>(0x6F + n);
    } else {
      // Any other piece uses its first character, uppercased and cut to one byte, so "a" and
      // "apple" both give 0x41.
      code.key = static_cast<std::uint8_t>(piece[0].toUpper().unicode() & 0xFF);
    }
  }
  return code;
}

QString KeyName(std::uint8_t key, bool extended) {
  // The range 0x70 to 0x87 is named F1 to F24, so 0x74 gives "F5".
  if (key >= 0x70 && key <= 0x87) return QString("F%1").arg(key - 0x6F);
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return QString(QChar(key));
  if (key >= 0x60 && key <= 0x69) return QString("Num %1").arg(key - 0x60);
  // Keys that the numeric keypad shares with the separate block.
  struct Shared {
    std::uint8_t key;
    const char* extendedName;
    const char* keypadName;
  };
  static const Shared shared[] = {{0x2D, "Insert", "Num 0"}, {0x2E, "Delete", "Num Del"}, {0x24, "Home", "Num 7"},
                                  {0x23, "End", "Num 1"},    {0x21, "Page Up", "Num 9"},  {0x22, "Page Down", "Num 3"},
                                  {0x25, "Left", "Num 4"},   {0x26, "Up", "Num 8"},       {0x27, "Right", "Num 6"},
                                  {0x28, "Down", "Num 2"}};
  for (const Shared& s : shared) {
    // The same code gets two names: with the extended flag 0x24 is "Home", and without it "Num 7".
    if (s.key == key) return extended ? s.extendedName : s.keypadName;
  }
  switch (key) {
    case 0x08: return "Backspace";
    case 0x09: return "Tab";
    case 0x0D: return "Enter";
    case 0x1B: return "Esc";
    case 0x20: return "Space";
    default: return {};
  }
}

// For 0x0274 the modifiers are 0x02 and the key 0x74, giving "CTRL+F5". A word with modifiers but
// a zero key gives the modifier names alone.
QString FormatHotKey(std::uint16_t word) {
  if (word == 0) return "None";
  const std::uint8_t modifiers = static_cast<std::uint8_t>(word >> 8), key = static_cast<std::uint8_t>(word & 0xFF);
  QStringList names;
  if (modifiers & 0x2) names << "CTRL";
  if (modifiers & 0x1) names << "SHIFT";
  if (modifiers & 0x4) names << "ALT";
  QString text = names.join('+');
  if (key != 0) {
    if (!text.isEmpty()) text += '+';
    text += KeyName(key, (modifiers & 0x8) != 0).left(128);
  }
  return text;
}

}  // namespace catalogo
