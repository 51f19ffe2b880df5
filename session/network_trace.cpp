#include "session/network_trace.h"

#include <cstdint>

#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "session/connection_manager.h"

namespace trelvo {

namespace {

// The engine hands back the context it was given: the session's handle,
// so that the report can be told apart from those of the other sessions.
void* ContextOf(FtpHandle h) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(h)); }

int TraceToSink(void* context, const char* text, int length) {
  TraceSink* sink = Seams().trace;
  if (!sink || !text || length <= 0) return 1;
  const auto h = static_cast<FtpHandle>(reinterpret_cast<std::intptr_t>(context));
  sink->traceText(h, TraceHostName(h), std::string_view(text, static_cast<std::size_t>(length)));
  return 1;
}

// Sessions held by remote hosts, the one being made included (it sits at
// the "Remote Connections" index until it stands).
int OpenSessionCount() {
  const AppState& app = App();
  int open = 0;
  for (const Tree& t : app.trees)
    for (int s = app.ndrives; s < t.count && s < MAX_TREE_SECTIONS; ++s)
      if (IsValidHandle(t.sections[static_cast<std::size_t>(s)].sessionHandle)) ++open;
  return open;
}

}  // namespace

bool TraceOn() { return ConnectionManager().traceOpen; }

void SwitchTrace(bool on) {
  ConnectionManager().traceOpen = on;
  FtpEngine* engine = Seams().engine;
  if (!engine) return;
  const AppState& app = App();
  for (const Tree& t : app.trees) {
    for (int s = app.ndrives; s <= t.count - 2; ++s) {
      const TreeSection& sec = t.sections[static_cast<std::size_t>(s)];
      if (!sec.connected || !IsValidHandle(sec.sessionHandle)) continue;
      const FtpHandle h = sec.sessionHandle;
      engine->ftp_set_trace(h, on ? TraceToSink : nullptr, on ? ContextOf(h) : nullptr);
    }
  }
}

void TraceNewSession(FtpHandle h) {
  if (!TraceOn() || !Seams().engine) return;
  if (Seams().trace) Seams().trace->clearTrace();
  Seams().engine->ftp_set_trace(h, TraceToSink, ContextOf(h));
}

std::string TraceHostName(FtpHandle h) {
  if (OpenSessionCount() < 2) return {};
  const SectionRef ref = FindSectionByHandle(h);
  if (!ref.found()) return {};
  return App().trees[ref.tree].sections[static_cast<std::size_t>(ref.section)].displayName.str();
}

}  // namespace trelvo
