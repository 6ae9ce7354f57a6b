// The message-passing layer and the domain-split road as the entry sees them. This build has no
// message-passing layer: one process of rank 0.
#pragma once

struct Parser;

int dzp_mpiinit(int* argc, char*** argv);
int dzp_nbrmpi();
void dzp_mpirun(int argc, char** argv);
void dzp_mpiend();
// A heap copy (new[]) of the log-file name to use, null for null; the caller frees it with delete[].
char* dzp_mpilogfile(const char* name);
// Called by the domain-split driver before its final gather when the message-passing flag is set.
void dzp_release();
