#pragma once

namespace shell {

// The program's backup of the event file in use (the open one, else the one DbName names):
// store::backupEventFile at the program's clock, into the folder "backups" beside the file.
// The timing screen calls it as it opens the file, once the file has passed the checks of the
// opening and before the screen writes anything; the registration screen is to do the same, and
// so is every command that deletes many rows (Clear Entry Database, Delete No Shows, an import)
// before its first delete.
//
// A failed backup never stops the event. It is told in one message box titled "Backup", once:
// not again for the same file until a backup of it has worked, so that the crew knows backups
// are not being made without being stopped at every screen and command of a busy day.
// An event on a PostgreSQL server has no file to copy: its backups are the server's (and
// `vantor copy-event` copies it into an event file); nothing is made or told for it.
// Returns whether the copy was made.
bool backupEventFile();

// Opens the event for a screen that writes to it (OpenEventDatabase): a failure is told in a
// box titled "Error" and gives false; once open, the backup above is made before the screen
// writes anything.
bool openEventForScreen();

} // namespace shell
