// The pause a document keeps between asking for its window controller and building it (a tenth of a second,
// in which its opening progress window shows), and how long it lasted for the process's first document.
// Start-up timing leaves it out and reports it apart.
#pragma once

inline constexpr int kWindowControllerPauseMs = 100;

// How long the process's first document waited before building its window controller, in milliseconds;
// negative until then.
double firstWindowControllerPauseMs();
