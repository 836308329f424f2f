// Making the data directory durable after a change that must survive a
// restart (a preference write, a change of the analytics queue).
//
// On the desktop a file is durable once written and synced, so a request only
// counts. In the browser the data directory is an in-memory file system over
// IndexedDB: a request asks the page's main thread to copy it out
// (FS.syncfs), one copy at a time and at most one more waiting, however many
// requests come in meanwhile. Callable from any thread; it never blocks.
#pragma once

namespace sandsmash::platform {

void RequestPersist();
// Requests made so far in this process (tests read it).
long long persistRequests();

}  // namespace sandsmash::platform
