// The world's canonical state: its CRC (the whole and one per part), traces of it
// tick by tick and dumps of it at one tick, the same on every machine, compiler and
// build (docs/determinism.md). The modules' encoders write the fields; this calls them
// in their fixed order. The tests compare the whole CRC tick by tick; the replay tool
// and the headless player process write the traces and dumps.
#pragma once

#include "cseries/state_encoding.h"

#include <cstdio>

namespace vask {

// Every part of the state, in order; with a dump, every field is written there too.
state_crcs take_state_crcs(FILE *dump = nullptr);
// The whole state's CRC alone.
uint32 canonical_state_checksum();

// A trace: a first line naming the columns, then one line per tick,
// "<tick> <whole> <part>..." with the CRCs in hexadecimal.
void write_state_trace_header(FILE *trace);
void write_state_trace_line(FILE *trace, int32 tick, const state_crcs &crcs);
// One line of a trace read back; false for a damaged line, one cut short (without its
// line feed) or the end. The header is passed over.
bool read_state_trace_line(FILE *trace, int32 *tick, state_crcs *crcs);

// A dump of the state at the tick: a first line "tick <n>", then the parts' fields.
// False when the file cannot be written.
bool write_state_dump(const char *path, int32 tick);

// What a process that runs a game writes as the ticks go: the trace when a file is
// given, and the dump at one tick when a path is given. Its tick call comes after the
// last update of every world tick (game time not yet advanced).
struct state_trace_writer {
    FILE *trace = nullptr;
    const char *dump_path = nullptr;
    int32 dump_tick = NONE;
    bool dump_written = false;
    state_crcs last = {};
};
void trace_world_tick(state_trace_writer *writer);
// Runs trace_world_tick for the writer after the last update of every world tick
// (wrapping that update, which keeps running first) until stopped; one writer at a time.
void start_state_trace(state_trace_writer *writer);
void stop_state_trace();

} // namespace vask
