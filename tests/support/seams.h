// Test fixtures install their scripted objects as the program's seams in
// SetUp (InstallSeams) and remove them in TearDown (InstallSeams({})). A test
// that swaps one seam in mid-way uses these.
#pragma once

#include <utility>

#include "model/seams.h"

namespace trelvo::test {

inline void UseEngine(FtpEngine& engine) {
  ProgramSeams seams = Seams();
  seams.engine = &engine;
  InstallSeams(std::move(seams));
}

inline void UseTrace(TraceSink& trace) {
  ProgramSeams seams = Seams();
  seams.trace = &trace;
  InstallSeams(std::move(seams));
}

inline void UsePrompts(Prompts& prompts) {
  ProgramSeams seams = Seams();
  seams.prompts = &prompts;
  InstallSeams(std::move(seams));
}

// Any other seam: ChangeSeams([&](ProgramSeams& s) { s.tickMs = clock; }).
template <class Change>
void ChangeSeams(Change change) {
  ProgramSeams seams = Seams();
  change(seams);
  InstallSeams(std::move(seams));
}

}  // namespace trelvo::test
