// The main program: single-instance guard, hidden application, main form,
// message loop. Returns the process exit code (always 0).
#pragma once

int KelvarisMain();
