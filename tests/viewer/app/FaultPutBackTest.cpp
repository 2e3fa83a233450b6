// A fault on a thread of the viewer's own ends the process only once what the viewer changed on
// the machine is put back: a fault in one put back lets the others complete, and a thread whose
// stack overflowed still runs the handler (on its alternate stack). Each case runs in a child
// process with the exit watchdog started.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "viewer/app/ExitWatchdog.h"
#include "viewer/app/MachineChanges.h"
#include "viewer/formats/ThreadSignals.h"

namespace catalogo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The child's wait status once it ran `body` with a put back kept that marks `mark` after a moment.
int InAChild(const fs::path& mark, const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    StartExitWatchdog({});
    KeepPutBack(MachineChange::SpeakersMute, [mark] {
      std::this_thread::sleep_for(200ms);
      std::ofstream(mark) << "put back";
    });
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

[[gnu::noinline]] int Deeper(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return depth < 0 ? 0 : Deeper(depth + 1) + frame[0];
}

TEST(FaultPutBack, TheOtherPutBacksCompleteAndTheFaultEndsTheProcess) {
  const struct {
    const char* name;
    std::function<void()> body;
  } cases[] = {
      {"a put back that faults",
       [] {
         KeepPutBack(MachineChange::DisplayMode, [] { *static_cast<volatile int*>(nullptr) = 1; });
         PutBackMachineChanges(std::chrono::steady_clock::now() + kPutBackTime);
         std::this_thread::sleep_for(5s);  // the rest of the end, meanwhile the fault takes its course
       }},
      {"a thread whose stack overflows",
       [] {
         std::thread([] {
           const SignalStack stack;
           Deeper(0);
         }).join();
       }},
  };
  for (const auto& c : cases) {
    const fs::path mark = fs::path(::testing::TempDir()) / ("fault-put-back-" + std::to_string(getpid()));
    fs::remove(mark);
    const int status = InAChild(mark, c.body);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << c.name << ": status " << status;
    EXPECT_TRUE(fs::exists(mark)) << c.name << ": nothing put back";
    fs::remove(mark);
  }
}

}  // namespace
}  // namespace catalogo
