// How many threads a pool of background work (thumbnails, decodes ahead of drawing) gets.
#pragma once

// Every core this process may use but one, which is left to the main thread, and never fewer than two, so that
// one slow or stuck item (a file on a stalled network folder, a huge picture) never holds up the rest, on any
// number of cores. Asked again, it follows the cores the process is allowed on now.
int backgroundThreadCount();
