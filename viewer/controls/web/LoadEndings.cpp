#include "viewer/controls/web/LoadEndings.h"

namespace catalogo {

void LoadEndings::Started() {
  // A held end is told as failed before the new start, so its finish always comes first.
  if (holding_) Tell(false);
  if (calls_.started) calls_.started();
}

void LoadEndings::Ended(bool shown, bool failure) {
  if (holding_) Tell(false);
  // An end with neither page nor reason waits for the grace.
  if (!shown && !failure) {
    holding_ = true;
    return;
  }
  if (calls_.finished) calls_.finished(shown);
}

void LoadEndings::PageShown(bool theLoadsWhole) {
  if (holding_ && theLoadsWhole) Tell(true);
}

void LoadEndings::GraceOver() {
  if (holding_) Tell(false);
}

void LoadEndings::Tell(bool ok) {
  holding_ = false;
  if (calls_.finished) calls_.finished(ok);
}

}  // namespace catalogo
