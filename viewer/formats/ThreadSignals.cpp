#include "viewer/formats/ThreadSignals.h"

#include <unistd.h>

#include <algorithm>

namespace catalogo {
namespace {

// Room for the handler of an ending signal (a few system calls) and the system's own need.
std::size_t StackSize() {
  const long least = sysconf(_SC_MINSIGSTKSZ);
  return std::max<std::size_t>(64 * 1024, least > 0 ? static_cast<std::size_t>(least) * 4 : 0);
}

}  // namespace

sigset_t AllButFaults() {
  sigset_t set;
  sigfillset(&set);
  for (int fault : kFaultSignals) sigdelset(&set, fault);
  return set;
}

SignalStack::SignalStack() {
  const std::size_t size = StackSize();
  stack_.reset(new (std::nothrow) char[size]);
  if (!stack_) return;
  stack_t alternate{};
  alternate.ss_sp = stack_.get();
  alternate.ss_size = size;
  installed_ = sigaltstack(&alternate, nullptr) == 0;
}

SignalStack::~SignalStack() {
  if (!installed_) return;
  stack_t none{};
  none.ss_flags = SS_DISABLE;
  sigaltstack(&none, nullptr);
}

}  // namespace catalogo
