#pragma once
// Rules of the FlashPlayer object that need no player: movie texts as script values, and the
// mapping of movie coordinates into the main window's client area.
#include <QRect>
#include <optional>
#include <string>

namespace catalogo {

// A movie variable's text as a value: "true"/"false", a whole 32-bit integer (saturating), a
// whole real, else the text itself.
struct MovieValue {
  enum Kind { Boolean, Integer, Real, Text } kind = Text;
  bool boolean = false;
  std::int32_t integer = 0;
  double real = 0;
};
MovieValue FlashTextToValue(const std::u16string& text);

// The window rectangle of the movie rectangle (x1, x2, y1, y2) for a movie of width by height
// in a client area in the player's scale mode; nothing while the movie size is not positive.
std::optional<QRect> MovieToWindow(double x1, double x2, double y1, double y2, int movieWidth, int movieHeight,
                                   int clientWidth, int clientHeight, int scaleMode);

}  // namespace catalogo
