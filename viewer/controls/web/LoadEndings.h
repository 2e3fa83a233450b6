#pragma once
// The ends of the main frame's loads as the browser control is told them. The engine can end a
// load as failed without any error while its page still comes (the navigation that the control
// held back for its check closes late, on a busy machine, and its close is taken for the end of
// the load made after the check). Such an end is held: the page shown being the load's, loaded
// whole, tells it as shown; another load that starts, or the grace running out, tells it as
// failed.
#include <functional>

namespace catalogo {

class LoadEndings {
 public:
  struct Calls {
    std::function<void()> started;
    std::function<void(bool ok)> finished;
  };
  explicit LoadEndings(Calls calls) : calls_(std::move(calls)) {}

  void Started();
  // `shown`: the page came; `failure`: the engine said why it did not (an error, a stop).
  void Ended(bool shown, bool failure);
  // What the page shown is now: the held load's page, loaded whole, or not (yet).
  void PageShown(bool theLoadsWhole);
  void GraceOver();
  // An end is held: the grace runs.
  bool Holding() const { return holding_; }

 private:
  void Tell(bool ok);

  Calls calls_;
  bool holding_ = false;
};

}  // namespace catalogo
