#pragma once
// Waiting on the scanner helper while the program's windows go on being
// served. A wait that ends within a moment passes unseen, as it always did;
// a longer one shows a small modal window saying what the program waits for,
// with Cancel to stop waiting. Being modal, it keeps the user from starting
// anything else in the program meanwhile, while every window still repaints.
#include "Saneclient.h"

class QWidget;

namespace sanedsm {

// How long a wait goes unseen (nothing else happens meanwhile).
constexpr int kUnseenWaitMs = 300;

// A Waiter for SaneClient: waits as described above on the GUI thread, and
// quietly (see waitQuietly) anywhere else. Stopped when the user pressed
// Cancel or the program is ending. The window shows over the modal window
// on top, else over `near`'s window, else over the active one.
WaitOutcome waitServingWindows(const HelperWait& wait, QWidget* near = nullptr);

} // namespace sanedsm
