/*
 * Matches a compiled instruction program without backtracking, moving every live path forward one
 * text unit at a time. FallbackRegExp::match first runs Simulation::findSpan for the
 * leftmost-longest span of the whole match, then, only when groups are asked for, placeGroups
 * walks just that span again, carrying group slots for each path. Both passes report their work to
 * one WorkBudget, which throws RegExpLimit past the work limit and charges engine steps as work
 * adds up. The two passes share the simulation's visit marks, job stack and work counter.
 */
#include "script/objects/RegExpFallback.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace script {

namespace {

// 4194304 slot values per list; with 10 groups (22 slots a path) that allows about 190650 live
// paths.
constexpr std::size_t kMaxPlacingSlots = std::size_t{1} << 22;

[[noreturn]] void tooComplex() { throw RegExpLimit("pattern too complex to match"); }

// The work of one match against the work limit and the engine's step limit.
class WorkBudget {
public:
  explicit WorkBudget(FallbackLimits limits)
      : stepLimit_(limits.steps), limit_(limits.work), reported_(limits.spent),
        stop_(limits.stop) {}

  // The work limit is checked before any steps are charged, so going past it throws RegExpLimit
  // without charging.
  void spend(std::uint64_t units) {
    spent_ += units;
    if (reported_ != nullptr) *reported_ += units;
    if (spent_ > limit_) tooComplex();
    // charged_ counts the whole steps already charged, so a remainder below kRegExpWorkPerStep
    // carries over to the next call instead of being lost; the stop request is read only when at
    // least one step is charged.
    const std::uint64_t steps = spent_ / kRegExpWorkPerStep - charged_;
    if (steps == 0) return;
    charged_ += steps;
    chargeRegExpSteps(stepLimit_, steps);
    endMatchIfStopped(stop_);
  }

private:
  std::uint64_t* stepLimit_;
  std::uint64_t limit_;
  std::uint64_t* reported_;
  StopRequest stop_;
  std::uint64_t spent_ = 0;
  std::uint64_t charged_ = 0;
};

// One match over text[start, end): the whole match's span first, then the groups inside it.
class Simulation {
public:
  Simulation(const RegExpProgram& program, const wchar_t* text, std::size_t start,
             std::size_t end, WorkBudget& budget)
      : program_(program), text_(text), start_(start), end_(end), budget_(budget),
        seen_(program.code.size(), 0) {}

  // The leftmost-longest match: every path from every start so far advances one unit at a
  // time; of the paths that reach one instruction, that of the earliest start is kept.
  std::optional<std::pair<std::size_t, std::size_t>> findSpan() {
    std::vector<Thread> current, next;
    newPosition();
    // Starts one path at instruction 0 at the first position; later starts are added after each
    // unit.
    follow(current, 0, start_, start_);
    for (std::size_t position = start_; position < end_; ++position) {
      if (current.empty() && found_) break;
      const wchar_t unit = text_[position];
      const wchar_t folded = fold(unit);
      newPosition();
      next.clear();
      for (const Thread& thread : current) {
        // Paths are listed in order of start, since new starts are appended after the carried
        // paths, so once a match is known no later start can beat it.
        if (found_ && thread.start > bestStart_) break;  // the list is in order of start
        ++work_;
        if (consumes(program_.code[thread.pc], unit, folded)) {
          follow(next, program_.code[thread.pc].b, thread.start, position + 1);
        }
      }
      // A fresh start is added only until some match is found: the leftmost start wins. For a|ab
      // on "xab", start 1 matches "a" as (1,2), then the ab path reaches Match at 3 and the span
      // becomes (1,3).
      if (!found_) follow(next, 0, position + 1, position + 1);
      std::swap(current, next);
      budget_.spend(std::exchange(work_, 0));
    }
    budget_.spend(std::exchange(work_, 0));
    if (!found_) return std::nullopt;
    return std::make_pair(bestStart_, bestEnd_);
  }

  // The groups of the first path in priority order from `from` that ends exactly at `to`.
  void placeGroups(std::size_t from, std::size_t to, std::size_t slots, MatchTable& table) {
    slots_ = slots;
    to_ = to;
    std::vector<std::uint32_t> current, next;
    std::vector<std::int32_t> currentSlots, nextSlots;
    // -1 marks a slot no Save on the path has set.
    working_.assign(slots_, -1);
    newPosition();
    followPlacing(current, currentSlots, 0, from);
    for (std::size_t position = from; position < to && !current.empty(); ++position) {
      const wchar_t unit = text_[position];
      const wchar_t folded = fold(unit);
      newPosition();
      next.clear();
      nextSlots.clear();
      // current is in priority order, and visit keeps only the first path to reach an instruction
      // at a position, so the highest-priority path survives each meeting.
      for (std::size_t k = 0; k < current.size(); ++k) {
        ++work_;
        if (!consumes(program_.code[current[k]], unit, folded)) continue;
        // The path's slots are copied into working_ first, since followPlacing records and
        // restores slots there.
        std::copy_n(currentSlots.begin() + static_cast<std::ptrdiff_t>(k * slots_), slots_,
                    working_.begin());
        followPlacing(next, nextSlots, program_.code[current[k]].b, position + 1);
      }
      std::swap(current, next);
      std::swap(currentSlots, nextSlots);
      budget_.spend(std::exchange(work_, 0));
    }
    budget_.spend(std::exchange(work_, 0));
    // If no path ended exactly at to, every group reads as not matched.
    if (placed_.empty()) placed_.assign(slots_, -1);
    // slots is 2 * groups, so g runs from 1 to groups - 1; group 0 is set by the caller from the
    // span.
    for (std::size_t g = 1; 2 * g + 1 < slots_; ++g) {
      const std::int32_t s = placed_[2 * g], e = placed_[2 * g + 1];
      table[g] = s >= 0 && e >= 0 ? MatchPair{s, e} : MatchPair{};
    }
  }

private:
  struct Thread {
    std::uint32_t pc;
    std::size_t start;
  };
  // A step of the walk over the instructions that consume nothing: an instruction to visit,
  // or (kRestore) a slot to set back once the paths through a Save are walked.
  struct Job {
    std::uint32_t pc;
    std::uint32_t slot = 0;
    std::int32_t value = 0;
  };
  // A Job whose pc is this value restores a slot instead of visiting an instruction.
  static constexpr std::uint32_t kRestore = 0xFFFFFFFF;

  // Unit and set tests compare the folded unit, while AnyInLine tests the unit as written.
  wchar_t fold(wchar_t unit) const { return program_.ignoreCase ? foldRegExpCase(unit) : unit; }

  bool consumes(const RegExpInstruction& in, wchar_t unit, wchar_t folded) const {
    switch (in.op) {
      case RegExpOp::Unit: return static_cast<std::uint32_t>(folded) == in.a;
      case RegExpOp::Set: return inRegExpSet(program_.sets[in.a], folded);
      case RegExpOp::Any: return true;
      case RegExpOp::AnyInLine: return !isRegExpLineBreak(unit);
      default: return false;
    }
  }

  // A new generation makes every seen_ mark stale without clearing the vector; generation_ is 1
  // before the first visit, so the initial zeros never count as seen.
  void newPosition() { ++generation_; }

  // Marks the instruction visited at this position; false when it was already.
  bool visit(std::uint32_t pc) {
    if (seen_[pc] == generation_) return false;
    seen_[pc] = generation_;
    ++work_;
    return true;
  }

  bool holds(const RegExpInstruction& in, std::size_t position) const {
    return regExpAssertionHolds(static_cast<RegExpAssertion>(in.a), text_, start_, end_, position);
  }

  // Every instruction reached from `pc` without consuming, in priority order: consuming ones
  // join the list, Match records the span.
  void follow(std::vector<Thread>& list, std::uint32_t pc, std::size_t start,
              std::size_t position) {
    jobs_.push_back({pc});
    while (!jobs_.empty()) {
      const std::uint32_t at = jobs_.back().pc;
      jobs_.pop_back();
      if (!visit(at)) continue;
      const RegExpInstruction& in = program_.code[at];
      switch (in.op) {
        case RegExpOp::Split:
          // b is pushed before a so a is popped first: the split's first branch has priority.
          jobs_.push_back({in.b});
          jobs_.push_back({in.a});
          break;
        case RegExpOp::Jump: jobs_.push_back({in.a}); break;
        case RegExpOp::Assert:
          if (holds(in, position)) jobs_.push_back({at + 1});
          break;
        case RegExpOp::Save: jobs_.push_back({at + 1}); break;
        case RegExpOp::Match:
          // A match replaces the best when it starts earlier, or starts at the same place and ends
          // later.
          if (!found_ || start < bestStart_ || (start == bestStart_ && position > bestEnd_)) {
            found_ = true;
            bestStart_ = start;
            bestEnd_ = position;
          }
          break;
        // Every consuming instruction joins the list with the start of its path; the others are
        // resolved here at this position.
        default: list.push_back({at, start}); break;
      }
    }
  }

  // As follow, carrying the group slots of each path.
  void followPlacing(std::vector<std::uint32_t>& list, std::vector<std::int32_t>& slots,
                     std::uint32_t pc, std::size_t position) {
    jobs_.push_back({pc});
    while (!jobs_.empty()) {
      const Job job = jobs_.back();
      jobs_.pop_back();
      if (job.pc == kRestore) {
        working_[job.slot] = job.value;
        continue;
      }
      if (!visit(job.pc)) continue;
      const RegExpInstruction& in = program_.code[job.pc];
      switch (in.op) {
        case RegExpOp::Split:
          jobs_.push_back({in.b});
          jobs_.push_back({in.a});
          break;
        case RegExpOp::Jump: jobs_.push_back({in.a}); break;
        case RegExpOp::Assert:
          if (holds(in, position)) jobs_.push_back({job.pc + 1});
          break;
        case RegExpOp::Save:
          if (in.a < slots_) {
            // The restore job lies below the paths pushed after it on the stack, so the old slot
            // value comes back once every path through this Save is walked. Saves for slots beyond
            // the groups asked for are skipped.
            jobs_.push_back({kRestore, in.a, working_[in.a]});
            working_[in.a] = static_cast<std::int32_t>(position);
          }
          jobs_.push_back({job.pc + 1});
          break;
        case RegExpOp::Match:
          // The first path in priority order that ends exactly at to is kept; later ones are
          // ignored.
          if (position == to_ && placed_.empty()) placed_ = working_;
          break;
        default:
          // A list holds at most kMaxPlacingSlots group positions.
          if (slots.size() + slots_ > kMaxPlacingSlots) tooComplex();
          // Each consuming path also copies its slots, so the work grows with the slot count.
          work_ += 1 + slots_ / 8;
          list.push_back(job.pc);
          slots.insert(slots.end(), working_.begin(), working_.end());
          break;
      }
    }
  }

  const RegExpProgram& program_;
  const wchar_t* text_;
  std::size_t start_, end_;
  WorkBudget& budget_;
  std::vector<std::uint32_t> seen_;
  std::uint32_t generation_ = 0;
  std::vector<Job> jobs_;
  std::uint64_t work_ = 0;
  bool found_ = false;
  std::size_t bestStart_ = 0, bestEnd_ = 0;
  std::size_t slots_ = 0, to_ = 0;
  std::vector<std::int32_t> working_, placed_;
};

}  // namespace

FallbackRegExp::FallbackRegExp(std::u16string_view pattern, bool ignoreCase, bool multiline,
                               bool escapesInLists)
    : program_(compileRegExpProgram(pattern, ignoreCase, multiline, escapesInLists)) {}

bool FallbackRegExp::testsWordEdges() const {
  auto isWordEdge = [](const RegExpInstruction& in) {
    if (in.op != RegExpOp::Assert) return false;
    const auto kind = static_cast<RegExpAssertion>(in.a);
    return kind == RegExpAssertion::WordStart || kind == RegExpAssertion::WordEnd;
  };
  return std::any_of(program_.code.begin(), program_.code.end(), isWordEdge);
}

bool FallbackRegExp::match(const wchar_t* text, std::size_t start, std::size_t end,
                           MatchTable& table, std::size_t pairs, FallbackLimits limits) const {
  // The caller's pair count is capped at kMaxMatchPairs, as in the exact matcher.
  pairs = std::min(pairs, kMaxMatchPairs);
  WorkBudget budget(limits);
  Simulation simulation(program_, text, start, end, budget);
  const auto span = simulation.findSpan();
  if (!span) return false;
  // For pairs 10 and a program with 3 groups, groups is 4: placeGroups fills table[1..3] from 8
  // slots, and table[4..9] are cleared below.
  const std::size_t groups = std::min(pairs, program_.groups + 1);
  if (groups > 1) simulation.placeGroups(span->first, span->second, 2 * groups, table);
  // Positions are absolute in text, since the simulation indexes text from 0 and starts at start.
  table[0] = {static_cast<std::int32_t>(span->first), static_cast<std::int32_t>(span->second)};
  for (std::size_t g = groups; g < pairs; ++g) table[g] = MatchPair{};
  return true;
}

}  // namespace script
