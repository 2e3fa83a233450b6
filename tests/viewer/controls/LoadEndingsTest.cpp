// What the browser control is told of its loads' starts and ends, from the engine's word on each:
// an end that failed without any error is held until the page shown is the load's, loaded whole
// (told as shown), or another load starts, another end comes or the grace runs out (told as
// failed).
#include <gtest/gtest.h>

#include <string>

#include "viewer/controls/web/LoadEndings.h"

namespace catalogo {
namespace {

TEST(LoadEndings, AnEndWithoutAnErrorWaitsForItsPage) {
  const struct {
    const char* name;
    const char* steps;  // s started, 1 shown, e failed with an error, d failed without one,
                        // p the page not yet the load's, P the load's page whole, g grace over
    const char* told;   // s started, 1 shown, 0 failed
  } rows[] = {
      {"shown", "s1", "s1"},
      {"failed with an error", "se", "s0"},
      {"failed without one, then its page whole", "sdpP", "s1"},
      {"failed without one, the grace over", "sdpg", "s0"},
      {"failed without one, another load started", "sds1", "s0s1"},
      {"failed without one, another end", "sd1", "s01"},
      {"nothing held: the page and the grace tell nothing", "s1Pg", "s1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string told;
    LoadEndings endings({[&] { told += 's'; }, [&](bool ok) { told += ok ? '1' : '0'; }});
    for (const char* step = row.steps; *step != '\0'; ++step) {
      switch (*step) {
        case 's': endings.Started(); break;
        case '1': endings.Ended(true, false); break;
        case 'e': endings.Ended(false, true); break;
        case 'd': endings.Ended(false, false); break;
        case 'p': endings.PageShown(false); break;
        case 'P': endings.PageShown(true); break;
        case 'g': endings.GraceOver(); break;
      }
    }
    EXPECT_EQ(told, row.told);
    EXPECT_FALSE(endings.Holding() && std::string(row.steps).back() != 'd');
  }
}

}  // namespace
}  // namespace catalogo
