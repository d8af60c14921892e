#pragma once

// Lets the process keep freed heap memory for its next allocations instead of handing it back to
// the system as soon as the top of the heap is free. A configuration is released and loaded
// again as a whole (a reload, an import read back): the new tree then takes the pages the old
// one held, where pages fetched afresh from the system cost, on a virtual machine, as much as
// building the tree. Blocks of 128 KiB and more stay mapped on their own and go back when freed
// (glibc's threshold for them no longer moves): keeping them as well gained nothing measurable
// and held more memory. Called once, first thing in main(); the benchmarks call it as the
// programs do. False where the allocator has no such setting (or ignores it, as the address
// sanitizer's does).
bool retainFreedHeap();
