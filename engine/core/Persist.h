// Making the data directory durable after a change that must survive a
// restart (a preference write, a change of the analytics queue, a saved world).
//
// On the desktop a file is durable once written and synced, so a request is
// done at once. In the browser the data directory is an in-memory file system
// over IndexedDB: a request asks the page's main thread to copy it out
// (FS.syncfs), one copy at a time and at most one more waiting, however many
// requests come in meanwhile; the page reports each copy's end back. A screen
// that tells the player something is kept ("Saved in slot 2") asks with the
// request's ticket and says so only once it is done. Callable from any
// thread; it never blocks.
#pragma once

namespace sandsmash::platform {

enum class PersistState { Pending, Done, Failed };

// Asks for a copy holding every change made so far; returns its ticket.
long long RequestPersist();
// Whether the copy that holds the changes before `ticket` has ended, and how.
PersistState PersistStateOf(long long ticket);
// A copy holding every request up to `ticket` ended (the page calls this).
void ReportPersisted(long long ticket, bool ok);
// Tests: requests stay pending until ReportPersisted (off: done at once, the
// desktop's way; ignored in the browser, where the page reports).
void SetManualPersistForTests(bool manual);
// Requests made so far in this process (tests read it).
long long persistRequests();

}  // namespace sandsmash::platform
