/*
 * Keeps the one installed set of seams in a function-local static and passes its idle hook to the
 * engine on install.
 */
#include "model/seams.h"

#include <utility>

#include "engine_interface/ftp_engine.h"

namespace trelvo {

namespace {

ProgramSeams& Installed() {
  static ProgramSeams seams;
  return seams;
}

}  // namespace

void InstallSeams(ProgramSeams seams) {
  ProgramSeams& installed = Installed();
  installed = std::move(seams);
  if (installed.engine) installed.engine->setIdleHook(installed.idleHook);
}

const ProgramSeams& Seams() { return Installed(); }

}  // namespace trelvo
