// The picture transfer's worker: its control from outside (the end of the
// program, tests) and its timing.
#pragma once

// The pauses and the length of a reply wait. The board protocol fixes them;
// tests shorten them to run a transfer against a silent board in seconds.
struct TransferTiming {
    int start_pause_ms = 100;  // between the bitmap build and "ST"
    int turn_sleep_ms = 10;    // at the end of every turn of a reply wait
    int wait_turns = 1000;     // turns of one reply wait
};
void set_transfer_timing(const TransferTiming& timing);

// True from a press that starts a transfer until its worker has returned.
bool transfer_running();

// Stops a running transfer at its next check, or in a send that waits for a
// board (as the abort button does, without touching the operator's abort
// request), and waits until its worker has ended. Returns at once when no transfer runs. GUI thread; called when
// the window has closed, before the exit routines release what the worker uses.
void stop_transfer();
