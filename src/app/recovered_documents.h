// At start, the documents whose unsaved changes an autosave kept when the application last ended without
// closing them (a crash, a kill) are offered again, one question each: Open shows the document with those
// changes, unsaved, so that the person saves them into the file or lets them go with Don't Save; Discard
// throws them away; Not Now asks again at the next start. The document's own file is never touched here.
#pragma once

// Asks about every autosave left in the shared document controller's autosave folder, each in a message box
// whose default button is Open, and does what the person answers; a document that cannot be opened is
// reported with the controller's error alert and stays for the next start. Returns how many documents were
// opened.
int offerRecoveredDocuments();
