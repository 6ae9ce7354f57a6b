// The metric tool's self-test ("-pktests"): reads "CarreP2.mesh" and "CarreP2.sol" from the working
// folder and prints the display node positions of the P2 triangle and the area of every P2 triangle.
#pragma once

// 1 after the check, 0 when a file cannot be read (its line printed).
int qwk_tests();
