// Two entry points of the older hybrid-mesh code that keep only their outer shell.
#pragma once

// Whether the face capacity mface holds the na + 2 nb faces a conversion of a hybrid mesh needs:
// ierr 0 when it does; otherwise four lines naming both counts and ierr 1 (nothing is converted).
// The positions named unused are part of the calling shape and are not read.
void am_hybdrid_(const void* unused1, const void* unused2, const void* unused3, int mface, const void* unused5,
                 int na, int nb, const void* unused8, const void* unused9, const void* unused10,
                 const void* unused11, const void* unused12, const void* unused13, const void* unused14,
                 const void* unused15, int& ierr);

// The empty mesh-import entry: returns at once.
void am_impmsh_();
